// Terminal pane figures in the real window against the fixture sshd, each beside its reference:
// - echo over ECHO_KEYS keys at a quiet prompt, hop by hop: key event -> the page's input call
//   -> echo handed to the page -> on the screen's rows (xterm.js parse and render) -> the frame
//   that paints them, and until its rendering is done; beside the page's bare IPC round trip, OpenSSH's own echo round trip on the same sshd
//   and, when built (`scripts/build --bench`), the backend's round trip without a page;
// - throughput: `cat` of a FLOOD_MB file until its last line is on screen, beside the same bytes
//   written straight into an xterm.js of the same page with the DOM renderer and with the WebGL
//   add-on (on this machine's rasteriser), with the worst echo of keys typed during the flood;
// - Ctrl+C during `cat /dev/urandom | base64`: until the prompt is handed to the page and until
//   it is on screen;
// - process-tree PSS of the app with four open terminal panes.
// BEFORE=<path of another build's vantrel> measures that build too, alternating with this one
// (ROUNDS rounds each, 1 unless set): the machine is shared, so only figures of the same run
// compare. FLOOD_MB, ECHO_KEYS and INTERRUPTS make a shorter run.
import { chmodSync, chownSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { execFileSync, spawn } from "node:child_process";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appBinary, makeProfile, startDisplay, repoRoot } from "../../tests/e2e/harness.mjs";
import { startSshd, e2eUser, e2ePassword } from "../../tests/e2e/sshd.mjs";
import { openHostTab } from "../../tests/e2e/terminal_panes.mjs";
import { treePssMiB } from "../process_memory.mjs";
import { signedInApps } from "../signed_in_apps.mjs";

const FLOOD_BYTES = Number(process.env.FLOOD_MB ?? 100) * 1024 * 1024;
const ECHO_KEYS = Number(process.env.ECHO_KEYS ?? 500);
const INTERRUPTS = Number(process.env.INTERRUPTS ?? 5);
// The renderers are compared on a smaller flood: the WebGL add-on on a software rasteriser is slow enough.
const RENDERER_BYTES = Number(process.env.RENDERER_MB ?? 2) * 1024 * 1024;
const ROUNDS = Number(process.env.ROUNDS ?? 1);
const MARKER = "END-OF-FLOOD";
const xtermLib = (name, file) => readFileSync(join(repoRoot, "ui", "node_modules", "@xterm", name, "lib", file), "utf8");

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

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];
}

const ms = (value) => (Number.isFinite(value) ? `${value.toFixed(2)} ms` : "n/a");
const median = (values) => percentile(values, 50);
const spread = (values) => `median ${ms(median(values))}, p99 ${ms(percentile(values, 99))}`;

// OpenSSH's client on the same server with a key of its own: a key into a cooked pty and its echo back.
async function opensshEcho(sshd, keys) {
  const folder = join(tmpdir(), `vantrel-bench-key-${process.pid}`);
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder);
  const key = join(folder, "id");
  execFileSync("ssh-keygen", ["-q", "-t", "ed25519", "-N", "", "-f", key]);
  writeFileSync(join(sshd.folder, "authorized_keys", e2eUser), readFileSync(`${key}.pub`));
  // sshd reads the user's keys as the user: the fixture's private folder must let it pass.
  chmodSync(sshd.folder, 0o711);
  const options = ["-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR", "-o", "BatchMode=yes"];
  const ssh = spawn("ssh", ["-tt", ...options, "-i", key, "-p", String(sshd.port), `${e2eUser}@127.0.0.1`, "stty -icanon; echo re''ady; cat >/dev/null"]);
  let seen = "";
  let waiting = null;
  ssh.stdout.on("data", (data) => {
    seen += data.toString();
    if (waiting && waiting.test(seen)) {
      const done = waiting.done;
      waiting = null;
      done();
    }
  });
  let ended = null;
  let failures = "";
  ssh.stderr.on("data", (data) => (failures += data.toString()));
  const until = (pattern) => new Promise((done, fail) => {
    if (ended) fail(ended);
    waiting = { test: pattern, done, fail };
    if (pattern(seen)) { waiting = null; done(); }
  });
  ssh.on("exit", () => {
    ended = new Error(`OpenSSH's client ended: ${failures.trim()}`);
    waiting?.fail?.(ended);
  });
  try {
    await until((text) => text.includes("ready"));
    const times = [];
    for (let i = 0; i < keys; i++) {
      seen = "";
      const start = performance.now();
      ssh.stdin.write("x");
      await until((text) => text.includes("x"));
      times.push(performance.now() - start);
    }
    return times;
  } finally {
    ssh.kill();
    rmSync(folder, { recursive: true, force: true });
  }
}

// The backend's own echo round trip into a channel with no page, when the benchmarks are built.
function backendEcho() {
  const program = join(repoRoot, "build", "release", "bench", "shell", "shell_bench");
  if (!existsSync(program)) return "not built (scripts/build --bench)";
  try {
    const line = execFileSync(program, ["--echo-only"]).toString().trim();
    return line.replace(/^.*?:\s*/, "");
  } catch (error) {
    // Its figure may be printed before it fails on the way out.
    const printed = error.stdout?.toString().trim();
    return printed ? printed.replace(/^.*?:\s*/, "") : `failed (${error.signal ?? error.status})`;
  }
}

async function measureBuild(apps, binary, sshd, display, remoteFile) {
  const profile = makeProfile();
  const folder = join(profile.dataHome, "com.vantrel.app");
  mkdirSync(folder, { recursive: true });
  writeFileSync(
    join(folder, "hosts.json"),
    JSON.stringify([{ id: "bench", name: "bench", hostname: "127.0.0.1", port: sshd.port, username: e2eUser, authType: "password" }]),
  );
  const app = await apps.launch({ display: display.display, profile, binary });
  try {
    await app.command("POST", "/timeouts", { script: 600000 });
    await app.invoke("creds_set", { id: "bench", cred: { password: e2ePassword } });
    await openHostTab(app, "bench");
    await app.waitFor("return !!document.querySelector('.terminal-panel-host .xterm-rows') && /\\$ *$/m.test(document.querySelector('.terminal-panel-host .xterm-rows').textContent.replace(/\\u00a0/g, ' ') + '')", "the prompt", 30000);
    const sessionId = await app.run("return document.querySelector('.terminal-panel-host').dataset.sessionId;");

    const step = (name) => console.error(`  ${name}`);
    step("echo");
    const echo = await app.run(ECHO_SCRIPT, sessionId, ECHO_KEYS);
    step("flood");
    const flood = await app.run(FLOOD_SCRIPT, sessionId, `cat ${remoteFile}\r`, MARKER);
    step("Ctrl+C");
    const interrupt = await app.run(INTERRUPT_SCRIPT, sessionId, INTERRUPTS);
    step("bare xterm.js");
    const ceilingDom = await app.run(xtermLib("xterm", "xterm.js") + CEILING_SCRIPT, FLOOD_BYTES, MARKER, false);
    step("bare xterm.js, DOM renderer against the WebGL add-on");
    const renderers = {};
    for (const webgl of [false, true])
      renderers[webgl ? "webgl" : "dom"] = await app.run(xtermLib("xterm", "xterm.js") + "\n;" + xtermLib("addon-webgl", "addon-webgl.js") + CEILING_SCRIPT, RENDERER_BYTES, MARKER, webgl);

    // One at a time: a new tab takes the focus, and only the focused pane connects.
    for (let i = 2; i <= 4; i++) {
      await openHostTab(app, "bench");
      await app.waitFor(`return document.querySelectorAll('.terminal-panel-host').length >= ${i}`, `terminal pane ${i}`, 30000);
    }
    await new Promise((r) => setTimeout(r, 2000));
    const memory = treePssMiB(appPid(app.driver.pid));
    return { echo, flood, interrupt, ceilingDom, renderers, memory };
  } finally {
    await app.quit();
    profile.remove();
  }
}

function report(name, runs, openssh) {
  const all = (pick) => runs.flatMap(pick);
  const rate = (run, bytes = FLOOD_BYTES) => bytes / 1048576 / (run.ms / 1000);
  const echo = (key) => all((r) => r.echo[key]);
  console.log(`\n== ${name} (${runs.length} round${runs.length > 1 ? "s" : ""})`);
  console.log(`echo over ${runs.length * ECHO_KEYS} keys, hop by hop (medians of each hop; the sum need not be the total's median):`);
  console.log(`  key event -> the page's input call (xterm.js key handling): ${spread(echo("toInput"))}`);
  console.log(`  input call -> echo handed to the page (IPC, backend, channel, the reply to the page's waiting take): ${spread(echo("toPage"))}`);
  console.log(`    reference: the page's bare IPC round trip (an empty input and its reply): ${spread(echo("ipc"))}`);
  console.log(`    reference: OpenSSH's own echo round trip on the same sshd: ${spread(openssh)}`);
  console.log(`  echo handed to the page -> on the screen's rows (xterm.js parse and render): ${spread(echo("toRows"))}`);
  const inFrame = runs.reduce((sum, r) => sum + r.echo.inFrame, 0);
  console.log(`  on the rows -> the start of the frame that paints them (the same frame for the ${inFrame} of ${runs.length * ECHO_KEYS} echoes xterm.js put on the rows in an animation frame, else the next): ${spread(echo("toFrame"))}`);
  console.log(`  total key -> xterm.js's write: ${spread(echo("delivered"))} (goal median <= 2 ms, p99 <= 8 ms)`);
  console.log(`  total key -> painted frame: ${spread(echo("painted"))} (goal median <= 17 ms, p99 <= 33 ms)`);
  console.log(`    until that frame's rendering is done (the first task after it): ${spread(echo("rendered"))}`);
  for (const run of runs) {
    const pane = rate(run.flood);
    const dom = rate(run.ceilingDom);
    console.log(`throughput: pane ${pane.toFixed(2)} MB/s, bare xterm.js ${dom.toFixed(2)} MB/s, ratio ${(pane / dom).toFixed(2)} (goal >= 0.9)`);
    const { dom: domRun, webgl: webglRun } = run.renderers;
    console.log(`renderers in a bare xterm.js, ${RENDERER_BYTES / 1048576} MB: DOM ${rate(domRun, RENDERER_BYTES).toFixed(2)} MB/s, WebGL add-on ${rate(webglRun, RENDERER_BYTES).toFixed(2)} MB/s; a key's write to its second frame: DOM ${spread(domRun.frames)}, WebGL ${spread(webglRun.frames)}`);
    console.log(`echo during the flood: ${run.flood.echoes} keys, worst ${ms(run.flood.worstEcho)} (goal <= 100 ms); worst key event -> input call ${ms(run.flood.worstToInput)}, worst input call -> echo handed to the page ${ms(run.flood.worstToPage)}`);
    const kib = (chars) => `${(chars / 1024).toFixed(0)} KiB`;
    const { echoTimes, ahead } = run.flood;
    if (echoTimes.length > 1)
      console.log(`  first key ${ms(echoTimes[0])} with ${kib(ahead[0])} handed to the page before its echo; the others ${spread(echoTimes.slice(1))}, worst ${ms(Math.max(...echoTimes.slice(1)))}, with median ${kib(median(ahead.slice(1)))}, most ${kib(Math.max(...ahead.slice(1)))} before their echo`);
    console.log(`Ctrl+C during cat /dev/urandom | base64 (${run.interrupt.toPage.length} times): prompt handed to the page ${spread(run.interrupt.toPage)}, on screen worst ${ms(Math.max(...run.interrupt.onScreen))}${run.interrupt.missed ? `, ${run.interrupt.missed} not within 30 s` : ""} (goal <= 200 ms)`);
    console.log(`memory with four terminal panes: ${run.memory.mib.toFixed(1)} MiB PSS over ${run.memory.processes} processes (reference: bench/startup's minimal WebKitGTK app, goal <= 1.3x)`);
  }
}

async function main() {
  const builds = [{ name: `this build (${appBinary})`, binary: appBinary }];
  if (process.env.BEFORE) builds.unshift({ name: `before (${process.env.BEFORE})`, binary: process.env.BEFORE });
  const sshd = await startSshd();
  const display = await startDisplay();
  const apps = signedInApps();
  const remoteFile = join(sshd.home, "terminal-bench.txt");
  writeFileSync(remoteFile, floodText());
  const uid = Number(execFileSync("id", ["-u", e2eUser]).toString());
  chownSync(remoteFile, uid, uid);
  try {
    const openssh = await opensshEcho(sshd, ECHO_KEYS);
    console.log(`backend echo round trip without a page (bench/shell): ${backendEcho()}`);
    const runs = builds.map(() => []);
    for (let round = 0; round < ROUNDS; round++)
      for (const [index, build] of builds.entries()) {
        console.error(`round ${round + 1}: ${build.name}`);
        runs[index].push(await measureBuild(apps, build.binary, sshd, display, remoteFile));
        // Printed at once: a later round that fails keeps the figures of the earlier ones.
        report(`${build.name}, round ${round + 1}`, runs[index].slice(-1), openssh);
      }
    console.log(`\nload average at the end: ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")} (figures are noisy on a shared machine)`);
    if (ROUNDS > 1) builds.forEach((build, index) => report(`${build.name}, all rounds`, runs[index], openssh));
  } finally {
    await apps.stop();
    await display.stop();
    rmSync(remoteFile, { force: true });
    await sshd.stop();
  }
}

// Types one key at a time into the pane's terminal and waits for its echo on screen before the next.
const ECHO_SCRIPT = `
  const [sessionId, keys] = args;
  const textarea = document.querySelector('.terminal-panel-host .xterm-helper-textarea');
  const rows = document.querySelector('.terminal-panel-host .xterm-rows');
  textarea.focus();
  const hops = { toInput: [], toPage: [], toRows: [], toFrame: [], delivered: [], painted: [], rendered: [], ipc: [], inFrame: 0 };
  let inputAt = NaN;
  const ssh = window.api.ssh;
  const sendInput = ssh.sendInput;
  try { ssh.sendInput = (id, data) => { inputAt = performance.now(); return sendInput(id, data); }; } catch {}
  let waiting = null;
  const off = ssh.onData(sessionId, (chunk) => {
    if (waiting && chunk.includes('x')) { const w = waiting; waiting = null; w(performance.now()); }
  });
  const count = () => (rows.textContent.match(/x/g) || []).length;
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  // A frame paints what its animation-frame callbacks changed, and xterm.js changes its rows in
  // one: rows changed inside a frame are painted by that frame, rows changed in a task by the
  // next. This callback, asked for before xterm.js's, marks each frame's start; the message it
  // posts arrives once the frame's rendering is done (no task runs during it).
  const frames = { start: NaN, inside: false, running: true, rendered: [] };
  const afterRendering = new MessageChannel();
  afterRendering.port1.onmessage = () => {
    frames.inside = false;
    const at = performance.now();
    for (const done of frames.rendered.splice(0)) done(at);
  };
  const tick = () => {
    frames.start = performance.now();
    frames.inside = true;
    afterRendering.port2.postMessage(0);
    if (frames.running) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  const rendered = () => new Promise((resolve) => frames.rendered.push(resolve));
  const seen = () => ({ at: performance.now(), inside: frames.inside, frameStart: frames.start });
  // The rows show at least \`wanted\` x's: checked at once and on every change of the rows.
  const rowsShow = (wanted) => new Promise((resolve, reject) => {
    if (count() >= wanted) { resolve(seen()); return; }
    const observer = new MutationObserver(() => {
      if (count() >= wanted) { observer.disconnect(); clearTimeout(stop); resolve(seen()); }
    });
    const stop = setTimeout(() => { observer.disconnect(); reject(new Error('the echo never reached the rows')); }, 5000);
    observer.observe(rows, { childList: true, subtree: true, characterData: true });
  });
  const clearLine = async () => {
    press('u', 'KeyU');
    for (let i = 0; i < 300 && count() > baseline; i++) await frame();
  };
  const press = (key, code) => textarea.dispatchEvent(new KeyboardEvent('keydown', { key, code, keyCode: code === 'KeyX' ? 88 : 85, bubbles: true, cancelable: true, ctrlKey: key === 'u' }));
  const baseline = count();
  let typed = 0;
  for (let i = 0; i < keys; i++) {
    const arrived = new Promise((resolve, reject) => {
      waiting = resolve;
      setTimeout(() => reject(new Error('no echo of key ' + i)), 5000);
    });
    inputAt = NaN;
    const start = performance.now();
    press('x', 'KeyX');
    typed++;
    const at = await arrived;
    const shown = await rowsShow(baseline + typed);
    if (!shown.inside) await frame();
    const painted = shown.inside ? shown.frameStart : frames.start;
    const done = await rendered();
    hops.toInput.push(inputAt - start);
    hops.toPage.push(at - inputAt);
    hops.toRows.push(shown.at - at);
    hops.toFrame.push(Math.max(0, painted - shown.at));
    hops.delivered.push(at - start);
    hops.painted.push(painted - start);
    hops.rendered.push(done - start);
    hops.inFrame += shown.inside ? 1 : 0;
    const ipcStart = performance.now();
    await window.__VANTREL_IPC__.invoke('ssh_input', { args: { sessionId, data: '' } }).catch(() => undefined);
    hops.ipc.push(performance.now() - ipcStart);
    if (typed === 60) {
      await clearLine();
      typed = 0;
    }
  }
  press('u', 'KeyU');
  frames.running = false;
  try { ssh.sendInput = sendInput; } catch {}
  off();
  return hops;`;

// Starts the cat, types "~" every 100 ms during it, and waits for the marker line on screen.
const FLOOD_SCRIPT = `
  const [sessionId, command, marker] = args;
  const rows = document.querySelector('.terminal-panel-host .xterm-rows');
  const textarea = document.querySelector('.terminal-panel-host .xterm-helper-textarea');
  const sent = [];
  const called = [];
  let worstEcho = 0;
  let worstToInput = 0;
  let worstToPage = 0;
  let echoes = 0;
  const ssh = window.api.ssh;
  const sendInput = ssh.sendInput;
  try { ssh.sendInput = (id, data) => { if (data === '~') called.push(performance.now()); return sendInput(id, data); }; } catch {}
  // Characters handed to the page so far, and at each key: what came between a key and its echo
  // had waited ahead of it on the way (the SSH window, sshd, the backend).
  let handed = 0;
  const handedAtKey = [];
  const echoTimes = [];
  const ahead = [];
  const off = ssh.onData(sessionId, (chunk) => {
    // indexOf, not a walk over every character: the listener must not slow the pane it measures.
    for (let at = chunk.indexOf('~'); at !== -1 && sent.length; at = chunk.indexOf('~', at + 1)) {
      const now = performance.now();
      const typed = sent.shift();
      const call = called.shift() ?? NaN;
      worstEcho = Math.max(worstEcho, now - typed);
      worstToInput = Math.max(worstToInput, call - typed);
      worstToPage = Math.max(worstToPage, now - call);
      echoTimes.push(now - typed);
      ahead.push(handed + at - handedAtKey.shift());
      echoes++;
    }
    handed += chunk.length;
  });
  const start = performance.now();
  window.api.ssh.sendInput(sessionId, command);
  const typer = setInterval(() => {
    sent.push(performance.now());
    handedAtKey.push(handed);
    textarea.dispatchEvent(new KeyboardEvent('keydown', { key: '~', code: 'Backquote', keyCode: 192, shiftKey: true, bubbles: true, cancelable: true }));
  }, 100);
  await new Promise((resolve) => {
    const check = () => (rows.textContent.includes(marker) ? resolve() : requestAnimationFrame(check));
    check();
  });
  const elapsed = performance.now() - start;
  clearInterval(typer);
  off();
  try { ssh.sendInput = sendInput; } catch {}
  window.api.ssh.sendInput(sessionId, '\\x15clear\\r');
  await new Promise((resolve) => setTimeout(resolve, 1000));
  return { ms: elapsed, worstEcho, worstToInput, worstToPage, echoes, echoTimes, ahead };`;

// An endless flood, a Ctrl+C typed a second into it, and the prompt: base64 never prints "$".
const INTERRUPT_SCRIPT = `
  const [sessionId, times] = args;
  const rows = document.querySelector('.terminal-panel-host .xterm-rows');
  const textarea = document.querySelector('.terminal-panel-host .xterm-helper-textarea');
  const LIMIT = 30000;
  const toPage = [];
  const onScreen = [];
  let missed = 0;
  const promptShown = () => [...rows.children].some((row) => /\\$\\s*$/.test(row.textContent.replace(/\\u00a0/g, ' ')));
  for (let i = 0; i < times; i++) {
    let pressed = 0;
    let handed = null;
    const off = window.api.ssh.onData(sessionId, (chunk) => {
      if (pressed && handed === null && /\\$ *$/.test(chunk)) handed = performance.now();
    });
    window.api.ssh.sendInput(sessionId, 'clear; cat /dev/urandom | base64\\r');
    await new Promise((resolve) => setTimeout(resolve, 1000));
    pressed = performance.now();
    textarea.dispatchEvent(new KeyboardEvent('keydown', { key: 'c', code: 'KeyC', keyCode: 67, ctrlKey: true, bubbles: true, cancelable: true }));
    // A build that does not bring the prompt back within LIMIT counts as LIMIT; it gets two
    // minutes more to settle before the next try.
    const back = (limit) => new Promise((resolve) => {
      const stop = setTimeout(() => resolve(false), limit);
      const check = () => (handed !== null && promptShown() ? (clearTimeout(stop), resolve(true)) : requestAnimationFrame(check));
      check();
    });
    const inTime = await back(LIMIT);
    onScreen.push(performance.now() - pressed);
    toPage.push(handed === null ? LIMIT : handed - pressed);
    if (!inTime) {
      missed++;
      if (!(await back(120000))) { off(); break; }
    }
    off();
    window.api.ssh.sendInput(sessionId, 'clear\\r');
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
  return { toPage, onScreen, missed };`;

// The same bytes straight into a fresh xterm.js of the same size, in the same page, then the
// frame of single echoes; with the WebGL add-on when asked.
const CEILING_SCRIPT = `
  ;const [bytes, marker, webgl] = args;
  const host = document.querySelector('.terminal-panel-host');
  const box = document.createElement('div');
  box.style.cssText = 'position:fixed;left:0;top:0;z-index:99999;background:#000;width:' + host.clientWidth + 'px;height:' + host.clientHeight + 'px;';
  document.body.appendChild(box);
  const terminal = new window.Terminal({ scrollback: 5000 });
  terminal.open(box);
  if (webgl) terminal.loadAddon(new window.WebglAddon.WebglAddon());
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
  // On screen: the DOM renderer shows it in its rows; the WebGL one in the frame after its parse.
  await new Promise((resolve) => {
    const check = () => (webgl || box.textContent.includes(marker) ? requestAnimationFrame(() => resolve()) : requestAnimationFrame(check));
    check();
  });
  const elapsed = performance.now() - start;
  const frames = [];
  for (let i = 0; i < 30; i++) {
    const begin = performance.now();
    await new Promise((resolve) => terminal.write('x', resolve));
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
    frames.push(performance.now() - begin);
  }
  terminal.dispose();
  box.remove();
  return { ms: elapsed, frames };`;

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
