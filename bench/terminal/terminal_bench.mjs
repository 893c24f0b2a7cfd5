// Terminal pane figures in the real window against the fixture sshd:
// - throughput: `cat` of a 100 MB text file until its last line is on screen, beside the same
//   bytes written straight into an xterm.js instance of the same page (the ceiling), with the
//   worst delay of keystroke echoes typed during the flood;
// - echo latency over 500 keys at a quiet prompt: key event until the echo reaches the
//   terminal's write, and until the next animation frame after it (the frame that shows it);
// - process-tree PSS of the app with four open terminal panes.
// FLOOD_MB and ECHO_KEYS make a shorter run.
import { chownSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { launchApp, makeProfile, startDisplay, repoRoot } from "../../tests/e2e/harness.mjs";
import { startSshd, e2eUser, e2ePassword } from "../../tests/e2e/sshd.mjs";
import { openHostTab } from "../../tests/e2e/terminal_panes.mjs";
import { treePssMiB } from "../process_memory.mjs";

const FLOOD_BYTES = Number(process.env.FLOOD_MB ?? 100) * 1024 * 1024;
const ECHO_KEYS = Number(process.env.ECHO_KEYS ?? 500);
const MARKER = "END-OF-FLOOD";

// Lines of lower-case letters and digits: no byte of the echo marks ("~") appears in them.
function floodText() {
  const line = "the quick brown fox jumps over the lazy dog 0123456789 abcdefghijklmnopqrstuvwxyz\n";
  const count = Math.floor((FLOOD_BYTES - MARKER.length - 1) / line.length);
  return line.repeat(count) + `${MARKER}\n`;
}

function appPid(driverPid) {
  const children = execFileSync("pgrep", ["-P", String(driverPid)]).toString().trim().split("\n").map(Number);
  return children[0];
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];
}

const ms = (value) => `${value.toFixed(2)} ms`;

async function main() {
  const sshd = await startSshd();
  const display = await startDisplay();
  const profile = makeProfile();
  const folder = join(profile.dataHome, "com.vantrel.app");
  mkdirSync(folder, { recursive: true });
  writeFileSync(
    join(folder, "hosts.json"),
    JSON.stringify([{ id: "bench", name: "bench", hostname: "127.0.0.1", port: sshd.port, username: e2eUser, authType: "password" }]),
  );
  const text = floodText();
  const remoteFile = join(sshd.home, "terminal-bench.txt");
  writeFileSync(remoteFile, text);
  const uid = Number(execFileSync("id", ["-u", e2eUser]).toString());
  chownSync(remoteFile, uid, uid);
  const app = await launchApp({ display: display.display, profile });
  try {
    await app.command("POST", "/timeouts", { script: 600000 });
    await app.invoke("creds_set", { id: "bench", cred: { password: e2ePassword } });
    await openHostTab(app, "bench");
    await app.waitFor("return !!document.querySelector('.terminal-panel-host .xterm-rows') && /\\$ *$/m.test(document.querySelector('.terminal-panel-host .xterm-rows').textContent.replace(/\\u00a0/g, ' ') + '')", "the prompt", 30000);
    const sessionId = await app.run("return document.querySelector('.terminal-panel-host').dataset.sessionId;");

    const echo = await app.run(ECHO_SCRIPT, sessionId, ECHO_KEYS);
    const flood = await app.run(FLOOD_SCRIPT, sessionId, `cat ${remoteFile}\r`, MARKER);
    const ceiling = await app.run(readFileSync(join(repoRoot, "ui", "node_modules", "@xterm", "xterm", "lib", "xterm.js"), "utf8") + CEILING_SCRIPT, FLOOD_BYTES, MARKER);

    // One at a time: a new tab takes the focus, and only the focused pane connects.
    for (let i = 2; i <= 4; i++) {
      await openHostTab(app, "bench");
      await app.waitFor(`return document.querySelectorAll('.terminal-panel-host').length >= ${i}`, `terminal pane ${i}`, 30000);
    }
    await new Promise((r) => setTimeout(r, 2000));
    const memory = treePssMiB(appPid(app.driver.pid));

    const parsed = echo.delivered.sort((a, b) => a - b);
    const painted = echo.painted.sort((a, b) => a - b);
    const paneRate = FLOOD_BYTES / 1048576 / (flood.ms / 1000);
    const ceilingRate = FLOOD_BYTES / 1048576 / (ceiling.ms / 1000);
    console.log(`throughput: pane ${paneRate.toFixed(1)} MB/s (${(flood.ms / 1000).toFixed(2)} s), ceiling ${ceilingRate.toFixed(1)} MB/s (${(ceiling.ms / 1000).toFixed(2)} s), ratio ${(paneRate / ceilingRate).toFixed(2)} (goal >= 0.9)`);
    console.log(`echo during the flood: ${flood.echoes} keys, worst ${ms(flood.worstEcho)}`);
    console.log(`memory with four terminal panes: ${memory.mib.toFixed(1)} MiB PSS over ${memory.processes} processes`);
    console.log(`echo latency over ${ECHO_KEYS} keys: to the terminal's write median ${ms(percentile(parsed, 50))}, p99 ${ms(percentile(parsed, 99))} (goal median <= 2 ms); to the next frame median ${ms(percentile(painted, 50))}, p99 ${ms(percentile(painted, 99))}`);
  } finally {
    await app.quit();
    profile.remove();
    await display.stop();
    rmSync(remoteFile, { force: true });
    await sshd.stop();
  }
}

// Types one key at a time into the pane's terminal and waits for its echo before the next.
const ECHO_SCRIPT = `
  const [sessionId, keys] = args;
  const textarea = document.querySelector('.terminal-panel-host .xterm-helper-textarea');
  textarea.focus();
  const delivered = [];
  const painted = [];
  let waiting = null;
  const off = window.api.ssh.onData(sessionId, (chunk) => {
    if (waiting && chunk.includes('x')) { const w = waiting; waiting = null; w(performance.now()); }
  });
  const press = (key, code) => textarea.dispatchEvent(new KeyboardEvent('keydown', { key, code, keyCode: code === 'KeyX' ? 88 : 85, bubbles: true, cancelable: true, ctrlKey: key === 'u' }));
  for (let i = 0; i < keys; i++) {
    const arrived = new Promise((resolve, reject) => {
      waiting = resolve;
      setTimeout(() => reject(new Error('no echo of key ' + i)), 5000);
    });
    const start = performance.now();
    press('x', 'KeyX');
    const at = await arrived;
    delivered.push(at - start);
    await new Promise((resolve) => requestAnimationFrame(() => resolve()));
    painted.push(performance.now() - start);
    if (i % 60 === 59) press('u', 'KeyU');
  }
  press('u', 'KeyU');
  off();
  return { delivered, painted };`;

// Starts the cat, types "~" every 100 ms during it, and waits for the marker line on screen.
const FLOOD_SCRIPT = `
  const [sessionId, command, marker] = args;
  const rows = document.querySelector('.terminal-panel-host .xterm-rows');
  const textarea = document.querySelector('.terminal-panel-host .xterm-helper-textarea');
  const sent = [];
  let worstEcho = 0;
  let echoes = 0;
  const off = window.api.ssh.onData(sessionId, (chunk) => {
    // indexOf, not a walk over every character: the listener must not slow the pane it measures.
    for (let at = chunk.indexOf('~'); at !== -1 && sent.length; at = chunk.indexOf('~', at + 1)) { worstEcho = Math.max(worstEcho, performance.now() - sent.shift()); echoes++; }
  });
  const start = performance.now();
  window.api.ssh.sendInput(sessionId, command);
  const typer = setInterval(() => {
    sent.push(performance.now());
    textarea.dispatchEvent(new KeyboardEvent('keydown', { key: '~', code: 'Backquote', keyCode: 192, shiftKey: true, bubbles: true, cancelable: true }));
  }, 100);
  await new Promise((resolve) => {
    const check = () => (rows.textContent.includes(marker) ? resolve() : requestAnimationFrame(check));
    check();
  });
  const elapsed = performance.now() - start;
  clearInterval(typer);
  off();
  window.api.ssh.sendInput(sessionId, '\\x15clear\\r');
  return { ms: elapsed, worstEcho, echoes };`;

// The same bytes straight into a fresh xterm.js of the same size, in the same page.
const CEILING_SCRIPT = `
  ;const [bytes, marker] = args;
  const host = document.querySelector('.terminal-panel-host');
  const box = document.createElement('div');
  box.style.cssText = 'position:fixed;left:0;top:0;z-index:99999;width:' + host.clientWidth + 'px;height:' + host.clientHeight + 'px;';
  document.body.appendChild(box);
  const terminal = new window.Terminal({ scrollback: 5000 });
  terminal.open(box);
  const line = 'the quick brown fox jumps over the lazy dog 0123456789 abcdefghijklmnopqrstuvwxyz\\n';
  const count = Math.floor((bytes - marker.length - 1) / line.length);
  const chunkLines = Math.floor(65536 / line.length);
  const chunk = line.repeat(chunkLines).replace(/\\n/g, '\\r\\n');
  const start = performance.now();
  let written = 0;
  await new Promise((resolve) => {
    const next = () => {
      if (written >= count) { terminal.write(marker + '\\r\\n', resolve); return; }
      const n = Math.min(chunkLines, count - written);
      written += n;
      terminal.write(n === chunkLines ? chunk : line.repeat(n).replace(/\\n/g, '\\r\\n'), next);
    };
    next();
  });
  await new Promise((resolve) => {
    const check = () => (box.textContent.includes(marker) ? resolve() : requestAnimationFrame(check));
    check();
  });
  const elapsed = performance.now() - start;
  terminal.dispose();
  box.remove();
  return { ms: elapsed };`;

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
