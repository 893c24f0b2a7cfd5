// Collaboration figures with two real windows (a host and a guest, each its own installation)
// and the real account service on loopback; the host shares a local terminal:
// - echo: a guest keystroke until its echo is in the guest's buffer, over ECHO_KEYS keys,
//   beside the host typing into its own shell (the same shell without the room between);
// - flood: FLOOD_MB of `base64 /dev/urandom` output until the guest has its last byte, beside
//   the host's own tap of the same output; every byte must arrive and no refusal come back.
// The share, the join and the grant are driven from the page through a collaboration client's
// actions, installed as a page module, so that the figures are the protocol's alone
// (mirror_bench.mjs goes through the panel).
import { installPageModule } from "../../tests/e2e/page_module.mjs";
import { pageScript } from "../../tests/e2e/collab_page.mjs";
import { openLocalTerminal } from "../../tests/e2e/terminal_panes.mjs";
import { runWithTwoWindows, stats } from "./two_windows.mjs";

const FLOOD_BYTES = Number(process.env.FLOOD_MB ?? 50) * 1024 * 1024;
const ECHO_KEYS = Number(process.env.ECHO_KEYS ?? 1000);
const ENTRY = "../bench/collab/page_entry.ts";
const STREAM = "bench-pane";

async function signUp(app, service, username) {
  await app.command("POST", "/timeouts", { script: 900000 });
  const reply = await app.run(`
    await window.api.account.setApiBaseUrl(args[0]);
    return window.api.account.register(args[1] + '@example.com', 'correct horse battery', args[1]);`, service.baseUrl, username);
  if (!reply.ok) throw new Error(`registration of ${username}: ${JSON.stringify(reply)}`);
  // The window opens the workspace for the signed-in account on its next start of the page.
  await app.reload();
  await installPageModule(app, ENTRY);
}

// Each window's client, kept in the page: its deps are the window's own.
const CLIENT = `${pageScript(ENTRY)}
  const makeClient = (sessionOfPane) => entry.createCollabClient({
    openSocket: entry.openWindowSocket,
    account: window.api.account,
    shellInput: (sessionId, data) => window.api.ssh.sendInput(sessionId, data),
    paneSessionId: sessionOfPane,
  });`;

const HOST_SHARE = `${CLIENT}
  const [sessionId, stream] = args;
  const client = makeClient((paneId) => (paneId === stream ? sessionId : null));
  window.__benchClient = client;
  const store = client.useCollabStore;
  entry.followShellOutput(sessionId);
  const layout = { tree: { type: 'leaf', paneId: stream }, panes: { [stream]: { kind: 'terminal', title: 'bench' } } };
  await store.getState().share({ kind: 'terminal', title: 'bench', layout, panes: [{ paneId: stream, sessionId, kind: 'terminal', title: 'bench' }] });
  await waitUntil(() => store.getState().session, 'the room');
  return store.getState().session.code;`;

const GUEST_JOIN = `${CLIENT}
  const [code, stream] = args;
  const client = makeClient(() => null);
  window.__benchClient = client;
  const store = client.useCollabStore;
  const seen = (window.__benchSeen = { chars: 0, tail: '', listeners: [] });
  await store.getState().join(code);
  await waitUntil(() => store.getState().session, 'the join');
  store.getState().subscribeTerminal(stream, (text) => {
    seen.chars += text.length;
    seen.tail = (seen.tail + text).slice(-64);
    for (const listener of [...seen.listeners]) listener(text);
  });
  return true;`;

const HOST_GRANT = `${CLIENT}
  const store = window.__benchClient.useCollabStore;
  await waitUntil(() => store.getState().members.some((m) => m.role === 'guest'), 'the guest');
  const guest = store.getState().members.find((m) => m.role === 'guest');
  store.getState().grant(guest.connId, true);
  return guest.username;`;

// One key at a time, the next after the echo of the last; Ctrl+U now and then clears the line.
const ECHO = `${CLIENT}
  const [keys, stream, sessionId] = args;
  const guestSide = !sessionId;
  const store = window.__benchClient.useCollabStore;
  if (guestSide) await waitUntil(() => store.getState().canWrite, 'write access');
  const send = guestSide ? (data) => store.getState().sendInput(stream, data) : (data) => window.api.ssh.sendInput(sessionId, data);
  let waiting = null;
  const onText = (text) => {
    if (waiting && text.includes('x')) { const w = waiting; waiting = null; w(performance.now()); }
  };
  const off = guestSide
    ? (window.__benchSeen.listeners.push(onText), () => window.__benchSeen.listeners.splice(window.__benchSeen.listeners.indexOf(onText), 1))
    : window.api.ssh.onData(sessionId, onText);
  const delays = [];
  try {
    for (let i = 0; i < keys; i++) {
      const arrived = new Promise((resolve, reject) => {
        waiting = resolve;
        setTimeout(() => reject(new Error('no echo of key ' + i)), 10000);
      });
      const start = performance.now();
      send('x');
      delays.push((await arrived) - start);
      if (i % 60 === 59) {
        send('\\u0015');
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
    send('\\u0015');
  } finally {
    off();
  }
  return delays;`;

// Counts the host's own output of the shell, as the terminal's tap sees it.
const HOST_TAP = `
  const [sessionId] = args;
  const seen = (window.__benchHostSeen = { chars: 0, tail: '', end: null });
  window.__benchHostOff?.();
  window.__benchHostOff = window.api.ssh.onData(sessionId, (text) => {
    seen.chars += text.length;
    seen.tail = (seen.tail + text).slice(-64);
    if (seen.end === null && seen.tail.includes('END-OF-COLLAB-FLOOD')) seen.end = Date.now();
  });
  return true;`;

const GUEST_FLOOD_WATCH = `
  const seen = window.__benchSeen;
  seen.chars = 0;
  seen.tail = '';
  seen.end = null;
  seen.listeners.push(() => {
    if (seen.end === null && seen.tail.includes('END-OF-COLLAB-FLOOD')) seen.end = Date.now();
  });
  return true;`;

async function waitForEnd(app, variable, what) {
  const deadline = Date.now() + 900000;
  for (;;) {
    const state = await app.run(`return { end: ${variable}.end, chars: ${variable}.chars };`);
    if (state.end !== null) return state;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

runWithTwoWindows(async ({ host, guest, service }) => {
  await signUp(host, service, "benchhost");
  await signUp(guest, service, "benchguest");
  await openLocalTerminal(host);
  await host.waitFor("return !!document.querySelector('.terminal-panel-host')?.dataset.sessionId", "the local terminal", 30000);
  const sessionId = await host.run("return document.querySelector('.terminal-panel-host').dataset.sessionId;");
  await new Promise((resolve) => setTimeout(resolve, 1500));

  const code = await host.run(HOST_SHARE, sessionId, STREAM);
  await guest.run(GUEST_JOIN, code, STREAM);
  await host.run(HOST_GRANT);

  const hostEcho = await host.run(ECHO, Math.min(ECHO_KEYS, 300), STREAM, sessionId);
  const guestEcho = await guest.run(ECHO, ECHO_KEYS, STREAM, null);
  await new Promise((resolve) => setTimeout(resolve, 1000));

  await host.run(HOST_TAP, sessionId);
  await guest.run(GUEST_FLOOD_WATCH);
  const randomBytes = Math.floor((FLOOD_BYTES * 3) / 4 / 57) * 57;
  const started = await host.run(`window.api.ssh.sendInput(args[0], args[1]); return Date.now();`, sessionId, `head -c ${randomBytes} /dev/urandom | base64; printf 'END-OF-%s\\n' COLLAB-FLOOD\r`);
  const hostEnd = await waitForEnd(host, "window.__benchHostSeen", "the host's own tap");
  const guestEnd = await waitForEnd(guest, "window.__benchSeen", "the guest's last byte");
  await new Promise((resolve) => setTimeout(resolve, 500));
  const finalHost = await host.run("return { chars: window.__benchHostSeen.chars, error: window.__benchClient.useCollabStore.getState().error };");
  const finalGuest = await guest.run("return { chars: window.__benchSeen.chars, error: window.__benchClient.useCollabStore.getState().error };");

  const mb = finalHost.chars / 1048576;
  const rate = (end) => mb / ((end - started) / 1000);
  console.log(`echo over ${guestEcho.length} guest keys: ${stats(guestEcho)} (goal median <= 20 ms, p99 <= 60 ms); the host's own over ${hostEcho.length} keys: ${stats(hostEcho)}`);
  console.log(`flood of ${mb.toFixed(1)} MB: guest ${rate(guestEnd.end).toFixed(1)} MB/s (${((guestEnd.end - started) / 1000).toFixed(2)} s, goal >= 10 MB/s), the host's own tap ${rate(hostEnd.end).toFixed(1)} MB/s (${((hostEnd.end - started) / 1000).toFixed(2)} s)`);
  console.log(`bytes: host ${finalHost.chars}, guest ${finalGuest.chars} (${finalHost.chars === finalGuest.chars ? "all arrived" : "MISSING " + (finalHost.chars - finalGuest.chars)}); errors: host ${finalHost.error ?? "none"}, guest ${finalGuest.error ?? "none"}`);
});
