// Time to show a 5 MB remote text file in the editor of the real window, from the click on its
// row in the file browser until the frame that draws its first lines, and its last line after
// a scroll to the end; the first open in a new window (which loads the editor's code unless it
// is loaded already) apart from the later ones. Beside it the read command alone on an open
// session, and OpenSSH's sftp fetching the same file on the same sshd (a floor).
import { chownSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { makeProfile, startDisplay } from "../../tests/e2e/harness.mjs";
import { startSshd, e2eUser, e2ePassword } from "../../tests/e2e/sshd.mjs";
import { windowInput } from "../../tests/e2e/window_input.mjs";
import { addFixtureHost, openShownFile, showInFileBrowser } from "../../tests/e2e/editor_files.mjs";
import { signedInApps } from "../signed_in_apps.mjs";

const WINDOWS = 3;
const OPENS_PER_WINDOW = 3;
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

// Page code: the time of the next click that reaches the page, kept for `drawnSince`.
const armClockAtClick = `window.__benchClick = null;
  document.addEventListener('click', () => { window.__benchClick = performance.now(); }, { capture: true, once: true });
  return true;`;

// Page code: waits for a frame in which the pane's drawn lines hold `args[1]`; resolves with
// the time from the armed click to that frame.
const drawnSince = `const lines = () => document.querySelector('[data-pane-host="' + args[0] + '"] .editor-panel__monaco .view-lines');
  const deadline = performance.now() + 30000;
  while (!lines()?.textContent.replace(/\\u00a0/g, ' ').includes(args[1])) {
    if (performance.now() > deadline) throw new Error('not drawn: ' + args[1]);
    await new Promise((r) => requestAnimationFrame(r));
  }
  return performance.now() - window.__benchClick;`;

// One open of `remote` from the file browser: times to its first lines and to its last line.
async function timeOpen(app, input, remote) {
  const row = await showInFileBrowser(app, input, remote);
  await app.run(armClockAtClick);
  const paneId = await openShownFile(app, row);
  const shown = await app.run(drawnSince, paneId, "quick brown fox");
  await app.run("window.__benchClick = performance.now(); return true;");
  // A wheel turn far past the end, as a user scrolls down.
  await app.run(`document.querySelector('[data-pane-host="${paneId}"] .editor-panel__monaco .monaco-scrollable-element').dispatchEvent(new WheelEvent('wheel', { deltaY: 1e9, bubbles: true, cancelable: true })); return true;`);
  const scrolled = await app.run(drawnSince, paneId, MARKER);
  return { shown, end: shown + scrolled };
}

async function main() {
  const sshd = await startSshd();
  const uid = Number(execFileSync("id", ["-u", e2eUser]).toString());
  const remotes = Array.from({ length: OPENS_PER_WINDOW }, (_, i) => `${sshd.home}/bench-5mb-${i}.txt`);
  for (const remote of remotes) {
    writeFileSync(remote, fileText());
    chownSync(remote, uid, uid);
  }
  const apps = signedInApps();
  const first = [];
  const warm = [];
  let reads = [];
  try {
    for (let w = 0; w < WINDOWS; w++) {
      const profile = makeProfile();
      // A display of its own for each window, as each end-to-end file has: on the display the
      // window before had used, the keys typed into the next window's fields did not arrive.
      const display = await startDisplay({ windowManager: true });
      const env = { display };
      try {
        env.app = await apps.launch({ display: display.display, profile });
        const input = windowInput(env);
        await addFixtureHost(env.app, input, sshd);
        for (const [i, remote] of remotes.entries()) (i === 0 ? first : warm).push(await timeOpen(env.app, input, remote));
        if (w === WINDOWS - 1) reads = await readTimes(env.app, sshd, remotes);
      } finally {
        await env.app?.quit();
        profile.remove();
        await display.stop();
      }
    }
    const reference = remotes.map((remote) => opensshFetchMs(sshd, remote));
    const ms = (values) => `${Math.min(...values).toFixed(0)} ms (all: ${values.map((v) => v.toFixed(0)).join(", ")})`;
    console.log(`5 MB file in the editor, first open in a window, best of ${first.length}: first lines shown ${ms(first.map((o) => o.shown))}; last line after a scroll to the end ${ms(first.map((o) => o.end))}`);
    console.log(`5 MB file in the editor, later opens, best of ${warm.length}: first lines shown ${ms(warm.map((o) => o.shown))}; last line after a scroll to the end ${ms(warm.map((o) => o.end))}`);
    console.log(`of which the read command on an open session (backend and reply to the page): ${ms(reads)}`);
    console.log(`reference, OpenSSH sftp fetching the same file (login included): ${ms(reference)}`);
    console.log(`load average while it ran: ${loadavg().map((l) => l.toFixed(2)).join(" ")}`);
  } finally {
    await apps.stop();
    await sshd.stop();
  }
}

// The read command alone, on a session of its own: the share of the time before the editor gets the text.
async function readTimes(app, sshd, remotes) {
  const session = { sessionId: "bench-read", host: "127.0.0.1", port: sshd.port, username: e2eUser, authType: "password", password: e2ePassword };
  await app.invoke("sftp_connect", { args: session });
  const reads = [];
  for (const remote of remotes) {
    const elapsed = await app.run("const begun = performance.now(); const r = await window.api.sftp.readFile(args[0], args[1]); return r.content?.length ? performance.now() - begun : r.error;", session.sessionId, remote);
    if (typeof elapsed !== "number") throw new Error(`read failed: ${elapsed}`);
    reads.push(elapsed);
  }
  await app.invoke("sftp_disconnect", { sessionId: session.sessionId });
  return reads;
}

await main();
