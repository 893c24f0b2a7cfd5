// Slash commands and the completion notice in the assistant panel of the real window, used as a
// person would (keys and clicks through the X server), against the scripted provider on loopback,
// the fixture sshd and dunst on a session bus of this file's own.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appForTests } from "./harness.mjs";
import { gitRepository, startSshd } from "./sshd.mjs";
import { openHostTabAtPrompt } from "./terminal_panes.mjs";
import { windowInput } from "./window_input.mjs";
import { launchWithFixtureHost, panelPage } from "./ai_panel_page.mjs";
import { startFakeProvider, textEvents, completionBody } from "../fakes/fake_provider.mjs";

const KEY = "sk-e2e-slash-7c2a91";
let fake, sshd, scratch, second;
const turns = [];
const route = (request) => (request.body?.stream ? (turns.shift() ?? { events: textEvents(["Done."]) }) : { body: completionBody("Slash check") });

before(async () => {
  sshd = await startSshd({ gitRepo: true });
  scratch = mkdtempSync(join(tmpdir(), "vantrel-ai-slash-"));
  chmodSync(scratch, 0o755);
  // A second repository beside the fixture's, with a change waiting to be committed.
  second = join(scratch, "second");
  gitRepository(second);
  // Who commits there, as a user's own repository says.
  for (const [key, value] of [["user.name", "e2e"], ["user.email", "e2e@localhost"]]) execFileSync("git", ["-c", "safe.directory=*", "-C", second, "config", key, value]);
  writeFileSync(join(second, "README"), "changed\n");
  fake = await startFakeProvider();
  fake.script(...Array.from({ length: 50 }, () => route));
});
after(async () => {
  await fake?.close();
  await sshd?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

const env = appForTests({ windowManager: true, notifications: true, start: false });
const input = windowInput(env);
const panel = panelPage(env, input);
const app = () => env.app;
const d = () => env.display.display;
const git = (folder, ...args) => execFileSync("git", ["-C", folder, "-c", "safe.directory=*", ...args]).toString().trim();

async function launch() {
  await launchWithFixtureHost(env, { sshdPort: sshd.port, providerUrl: fake.baseUrl, key: KEY });
}

async function togglePanel(shown) {
  await panel.togglePanel(shown);
  if (shown) await app().waitFor("return !!document.querySelector('.ai-composer__input');", "the composer");
}

const lastReply = () => app().run("return [...document.querySelectorAll('[data-testid=ai-reply]')].at(-1)?.textContent ?? null;");
const replyIs = (text) => app().waitFor(`return [...document.querySelectorAll('[data-testid=ai-reply]')].at(-1)?.textContent === ${JSON.stringify(text)};`, `the reply ${JSON.stringify(text)}`);
const { turnEnded } = panel;

// Types the command and presses Enter until it has run: the first Enter may only complete it.
async function runCommand(command) {
  await input.typeInto(".ai-composer__input", command);
  input.keys("Return");
  await app().waitFor(`return document.querySelector('.ai-composer__input').value !== ${JSON.stringify(command)} || !document.querySelector('.ai-slash-menu');`, "the menu to take the Enter");
  if ((await app().run("return document.querySelector('.ai-composer__input').value;")) !== "") input.keys("Return");
  await app().waitFor("return document.querySelector('.ai-composer__input').value === '';", `${command} to run`);
}

const dialogTitle = () => app().waitFor("const d = document.querySelector('[role=dialog][aria-modal=true]'); return d ? d.firstElementChild?.firstElementChild?.textContent ?? '' : null;", "the prompt dialog");

function readClipboard() {
  return execFileSync("xclip", ["-selection", "clipboard", "-o"], { env: { ...process.env, DISPLAY: d() }, timeout: 10000 }).toString();
}

test("/commit with the terminal inside a second repository commits there, after showing that folder and its root", async () => {
  await launch();
  await openHostTabAtPrompt(app(), "fixture");
  await input.clickAt(await input.screenPoint(".terminal-panel-host .xterm-screen"));
  input.typeText(`cd ${second}\n`);
  await app().waitFor(`const id = document.querySelector('[data-session-id]')?.dataset.sessionId; return id && (await window.api.ssh.getCwd(id)) === ${JSON.stringify(second)};`, "the shell in the second repository");

  await togglePanel(true);
  // The panel may not have heard the new folder yet: a dialog that names another is cancelled and asked again.
  let title;
  for (let attempt = 1; attempt <= 5; attempt += 1) {
    await runCommand("/commit");
    title = await dialogTitle();
    if (title.startsWith(`Folder: ${second} `)) break;
    input.keys("Escape");
    await app().waitFor("return !document.querySelector('[role=dialog][aria-modal=true]');", "the dialog to close");
  }
  assert.equal(title, `Folder: ${second} · Repository: ${second}`);
  input.typeText("it's done");
  await app().waitFor("return document.querySelector('[role=dialog][aria-modal=true] input')?.value === \"it's done\";", "the message in the dialog");
  input.keys("Return");
  await app().waitFor("return /\\[main [0-9a-f]+\\] it's done/.test([...document.querySelectorAll('[data-testid=ai-reply]')].at(-1)?.textContent ?? '');", "git's answer in the panel").catch(async (error) => {
    throw new Error(`${error.message}; the panel shows ${JSON.stringify(await lastReply())}`);
  });
  assert.equal(git(second, "log", "-1", "--format=%s"), "it's done");
  assert.equal(git(sshd.repo, "log", "-1", "--format=%s"), "first commit");
});

test("/copy puts the last reply on the desktop's clipboard", async () => {
  turns.push({ events: textEvents(["Copy ", "this ", "reply."]) });
  await input.typeInto(".ai-composer__input", "Say something to copy");
  input.keys("Return");
  await turnEnded();
  await replyIs("Copy this reply.");
  await runCommand("/copy");
  await replyIs("Last response copied to clipboard.");
  assert.equal(readClipboard(), "Copy this reply.");
});

test("a turn of agent mode that ends while another window has the focus says so on the desktop", async () => {
  await app().run(`const key = 'vantrel.v2.agentSettings';
    const settings = JSON.parse(localStorage.getItem(key) ?? '{}');
    localStorage.setItem(key, JSON.stringify({ ...settings, notifyOnComplete: true }));
    return true;`);
  await input.clickAt(await input.screenPoint(".ai-mode__button"));
  await input.clickAt(await input.screenPoint(".ai-mode__menu [role=menuitem]:nth-child(2)"));
  await app().waitFor("return document.querySelector('.ai-mode__button')?.textContent.includes('Agent');", "agent mode");

  // The reply takes its time, so that the user is elsewhere by the time it ends.
  turns.push({ events: textEvents(["The change ", "is implemented ", "and verified."]), delayMs: 400 });
  await input.typeInto(".ai-composer__input", "Make the change");
  input.keys("Return");
  const closeOther = input.focusAnotherWindow();
  try {
    await app().waitFor("return !document.hasFocus();", "the window to lose the focus");
    const shown = await env.notifications.waitFor((n) => n.summary === "Vantrel Agent", "the completion notice at dunst", 60000);
    assert.equal(shown.body, "Task completed.");
    await turnEnded();
    assert.equal(await lastReply(), "The change is implemented and verified.");
  } finally {
    closeOther();
  }
});
