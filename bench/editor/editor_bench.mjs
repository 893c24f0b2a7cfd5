// Time to show a 5 MB remote text file in the editor of the real window, from the file
// browser's open action until the file's first lines are drawn, and its last line after a
// scroll to the end; beside it the read command alone on an open session, and OpenSSH's sftp
// fetching the same file on the same sshd (the transfer with a login, a floor).
import { chownSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp, makeProfile, startDisplay } from "../../tests/e2e/harness.mjs";
import { startSshd, e2eUser, e2ePassword } from "../../tests/e2e/sshd.mjs";
import { windowInput } from "../../tests/e2e/window_input.mjs";
import { addFixtureHost, openShownFile, showInFileBrowser } from "../../tests/e2e/editor_files.mjs";

const RUNS = 3;
const FILE_BYTES = 5 * 1024 * 1024;
const MARKER = "LAST-LINE-OF-THE-FILE";

function fileText() {
  const line = "the quick brown fox jumps over the lazy dog 0123456789 abcdefghijklmnopqrstuvwxyz\n";
  return line.repeat(Math.floor((FILE_BYTES - MARKER.length) / line.length)) + MARKER;
}

// OpenSSH's sftp client fetching the file with the password given through SSH_ASKPASS.
function opensshFetchMs(sshd, remote) {
  const dir = mkdtempSync(join(tmpdir(), "vantrel-bench-sftp-"));
  const askpass = join(dir, "askpass");
  writeFileSync(askpass, `#!/bin/sh\necho '${e2ePassword}'\n`, { mode: 0o700 });
  const started = performance.now();
  execFileSync("sftp", ["-q", "-P", String(sshd.port), "-o", "StrictHostKeyChecking=no", "-o", `UserKnownHostsFile=${join(dir, "kh")}`,
    "-o", "PubkeyAuthentication=no", `${e2eUser}@127.0.0.1:${remote}`, join(dir, "copy")],
    { env: { ...process.env, SSH_ASKPASS: askpass, SSH_ASKPASS_REQUIRE: "force", DISPLAY: "none" }, stdio: "ignore" });
  const elapsed = performance.now() - started;
  rmSync(dir, { recursive: true, force: true });
  return elapsed;
}

async function main() {
  const sshd = await startSshd();
  const uid = Number(execFileSync("id", ["-u", e2eUser]).toString());
  const remotes = Array.from({ length: RUNS }, (_, i) => `${sshd.home}/bench-5mb-${i}.txt`);
  for (const remote of remotes) {
    writeFileSync(remote, fileText());
    chownSync(remote, uid, uid);
  }
  const display = await startDisplay({ windowManager: true });
  const profile = makeProfile();
  const env = { display };
  try {
    env.app = await launchApp({ display: display.display, profile });
    const input = windowInput(env);
    await addFixtureHost(env.app, input, sshd);
    const ours = [];
    for (const remote of remotes) {
      const row = await showInFileBrowser(env.app, input, remote);
      const started = performance.now();
      const paneId = await openShownFile(env.app, row);
      await env.app.waitFor(`return !!document.querySelector('[data-pane-host="${paneId}"] .editor-panel__monaco .view-lines')?.textContent.replace(/\\u00a0/g, ' ').includes('quick brown fox');`, "the file's first lines", 30000);
      const shown = performance.now() - started;
      // A wheel turn far past the end, as a user scrolls down.
      await env.app.run(`document.querySelector('[data-pane-host="${paneId}"] .editor-panel__monaco .monaco-scrollable-element').dispatchEvent(new WheelEvent('wheel', { deltaY: 1e9, bubbles: true, cancelable: true })); return true;`);
      await env.app.waitFor(`return !!document.querySelector('[data-pane-host="${paneId}"] .editor-panel__monaco .view-lines')?.textContent.includes('${MARKER}');`, "the last line", 30000);
      ours.push({ shown, end: performance.now() - started });
    }
    // The read command alone, on a session of its own: the share of the time before the editor gets the text.
    const session = { sessionId: "bench-read", host: "127.0.0.1", port: sshd.port, username: e2eUser, authType: "password", password: e2ePassword };
    await env.app.invoke("sftp_connect", { args: session });
    const reads = [];
    for (const remote of remotes) {
      const begun = performance.now();
      const reply = await env.app.run("const r = await window.api.sftp.readFile(args[0], args[1]); return r.content?.length ?? r.error;", session.sessionId, remote);
      if (typeof reply !== "number") throw new Error(`read failed: ${reply}`);
      reads.push(performance.now() - begun);
    }
    await env.app.invoke("sftp_disconnect", { sessionId: session.sessionId });
    const reference = remotes.map((remote) => opensshFetchMs(sshd, remote));
    const best = (values) => Math.min(...values).toFixed(0);
    console.log(`5 MB file in the editor, best of ${RUNS}: first lines shown ${best(ours.map((o) => o.shown))} ms, last line after a scroll to the end ${best(ours.map((o) => o.end))} ms`);
    console.log(`of which the read command on an open session (backend and reply to the page): ${best(reads)} ms`);
    console.log(`reference, OpenSSH sftp fetching the same file (login included): ${best(reference)} ms`);
  } finally {
    await env.app?.quit();
    profile.remove();
    await display.stop();
    await sshd.stop();
  }
}

await main();
