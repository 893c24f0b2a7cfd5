// A host's keystroke until it is painted in the guest's mirror, with two real windows and the
// real account service on loopback: the host shares a local terminal from the collaboration
// panel and the guest joins by its code, as people do. Beside it, the same keystroke until it
// is painted in the host's own terminal. Goal: median at most 50 ms on loopback.
import { signInForTests } from "../../tests/e2e/account_service.mjs";
import { openLocalTerminal } from "../../tests/e2e/terminal_panes.mjs";
import { joinByCode, MIRROR_SCREEN, shareFocusedPane, waitForText } from "../../tests/e2e/collab_windows.mjs";
import { runWithTwoWindows, stats } from "./two_windows.mjs";

const KEYS = Number(process.env.MIRROR_KEYS ?? 300);

// Notes the time of each change of the terminal's rows text after it was armed: the DOM
// renderer changes them in the frame that paints them.
const WATCH = `
  const rows = document.querySelector(args[0] + ' .xterm-rows');
  const paint = (window.__paint = { armed: false, text: '', times: [] });
  new MutationObserver(() => {
    if (!paint.armed || rows.textContent === paint.text) return;
    paint.armed = false;
    paint.times.push(performance.timeOrigin + performance.now());
  }).observe(rows, { subtree: true, childList: true, characterData: true });
  // Armed, it waits for rows that differ from these.
  window.__arm = () => {
    paint.text = rows.textContent;
    paint.armed = true;
  };
  return true;`;

async function delays(host, watcher, sessionId) {
  const out = [];
  for (let i = 0; i < KEYS; i += 1) {
    const seen = await watcher.run("window.__arm(); return window.__paint.times.length;");
    const sent = await host.run("const t = performance.timeOrigin + performance.now(); window.api.ssh.sendInput(args[0], 'x'); return t;", sessionId);
    const painted = await watcher.waitFor(`const p = window.__paint; return p.times.length > ${seen} ? p.times[${seen}] : null;`, `the paint of key ${i}`, 10000);
    out.push(painted - sent);
    if (i % 60 === 59) await host.run("window.api.ssh.sendInput(args[0], '\\u0015'); return true;", sessionId);
  }
  await host.run("window.api.ssh.sendInput(args[0], '\\u0015'); return true;", sessionId);
  return out;
}

runWithTwoWindows(async ({ host, guest, service }) => {
  for (const app of [host, guest]) {
    await app.command("POST", "/timeouts", { script: 60000 });
    await signInForTests(app, service);
  }
  await openLocalTerminal(host);
  const sessionId = await host.waitFor("return document.querySelector('.terminal-panel-host')?.dataset.sessionId || null;", "the local terminal", 30000);
  const code = await shareFocusedPane(host);
  await joinByCode(guest, code);
  await waitForText(guest, MIRROR_SCREEN, (s) => /[$#] ?$/m.test(s), "the prompt in the mirror");

  await host.run(WATCH, ".terminal-panel-host");
  await guest.run(WATCH, ".collab-mirror-terminal");
  const own = await delays(host, host, sessionId);
  const mirrored = await delays(host, guest, sessionId);
  console.log(`host keystroke to its paint in the guest's mirror over ${mirrored.length} keys: ${stats(mirrored)} (goal median <= 50 ms)`);
  console.log(`the same keystroke to its paint in the host's own terminal over ${own.length} keys: ${stats(own)}`);
});
