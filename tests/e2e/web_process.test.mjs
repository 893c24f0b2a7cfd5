// The page's web process killed under a connected terminal, as a crash would end it: the window
// loads its page again and says why, and the old page's sessions end with it. The killed page
// takes its WebDriver session along, so the app runs attachable and the test attaches again.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { makeProfile, startAttachableApp, startDisplay } from "./harness.mjs";
import { signInForTests, startAccountService } from "./account_service.mjs";
import { startSshd } from "./sshd.mjs";
import { windowInput } from "./window_input.mjs";
import { addFixtureHost } from "./editor_files.mjs";
import { openHostTab } from "./terminal_panes.mjs";

let sshd, accountService;
const env = {};
before(async () => {
  sshd = await startSshd();
  accountService = await startAccountService();
  env.display = await startDisplay({ windowManager: true });
  env.profile = makeProfile();
  env.running = await startAttachableApp({ display: env.display.display, profile: env.profile });
  env.app = await env.running.attach();
  await signInForTests(env.app, accountService);
});
after(async () => {
  await env.running?.stop();
  env.profile?.remove();
  await env.display?.stop();
  await sshd?.stop();
  await accountService?.stop();
});
const input = windowInput(env);

// The web processes the app started: with no browser tab open, the page's.
const webProcesses = (app) => {
  try {
    return execFileSync("pgrep", ["-P", String(app), "-f", "WebKitWebProcess"]).toString().trim().split("\n").filter(Boolean).map(Number);
  } catch {
    return [];
  }
};

async function waitForConnections(count) {
  const deadline = Date.now() + 15000;
  while (sshd.connections() !== count && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  assert.equal(sshd.connections(), count);
}

test("a page whose web process dies is loaded again, says so, and its sessions end", async () => {
  await addFixtureHost(env.app, input, sshd);
  await openHostTab(env.app, "fixture");
  await env.app.waitFor(`return document.querySelector('.workspace-tab--active .workspace-tab__label')?.textContent.includes('@');`, "the shell's title on the tab", 15000);
  await waitForConnections(1);

  const killed = webProcesses(env.running.pid);
  assert.ok(killed.length > 0, "the page's web process");
  for (const pid of killed) process.kill(pid, "SIGKILL");
  await waitForConnections(0);

  env.app = await env.running.attach();
  const notice = await env.app.waitFor(`return document.querySelector('.ui-toast--warning .ui-toast__message')?.textContent;`, "the notice in the loaded page", 30000);
  assert.equal(notice, "The window stopped unexpectedly and was loaded again. Its terminal and file sessions were closed.");
  assert.equal(await env.app.run("return location.search;"), "");
  assert.ok(!webProcesses(env.running.pid).some((pid) => killed.includes(pid)));
  await env.app.screenshot("web-process-recovered");
});
