// The page's IPC object against the real backend.
import { test } from "node:test";
import assert from "node:assert/strict";
import { appForTests, xdotool } from "./harness.mjs";

const env = appForTests({ windowManager: true });

test("ping answers the banner", async () => {
  assert.deepEqual(await env.app.invoke("ping", {}), { ok: true, value: "vantrel-gtkwebview v1.1.2" });
});

test("unknown commands and bad arguments reject with exact texts", async () => {
  assert.deepEqual(await env.app.invoke("Ping", {}), { ok: false, error: "Command Ping not found" });
  assert.deepEqual(await env.app.invoke("hosts_save", {}), {
    ok: false,
    error: "invalid args `hosts` for command `hosts_save`: command hosts_save missing required key hosts",
  });
  assert.deepEqual(await env.app.invoke("plugin:window|set_size", {}), { ok: false, error: "Command plugin:window|set_size not allowed by ACL" });
  assert.deepEqual(await env.app.invoke("plugin:process|exit", {}), { ok: false, error: "Command plugin:process|exit not allowed by ACL" });
});

test("a message without this launch's token is refused, and a child frame has no IPC object", async () => {
  const outcome = await env.app.run(`
    const direct = await window.webkit.messageHandlers.ipc.postMessage(['forged', 'ping', '{}']).then((v) => 'ran: ' + v, (e) => 'refused: ' + (e.message ?? e));
    const malformed = await window.webkit.messageHandlers.ipc.postMessage({ command: 'ping' }).then((v) => 'ran: ' + v, (e) => 'refused: ' + (e.message ?? e));
    const frame = document.createElement('iframe');
    frame.src = '/frame-test';
    document.body.appendChild(frame);
    await new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
    const childHasIpc = !!frame.contentWindow.__VANTREL_IPC__;
    const fromChild = await frame.contentWindow.webkit.messageHandlers.ipc.postMessage(['forged', 'ping', '{}']).then((v) => 'ran: ' + v, (e) => 'refused: ' + (e.message ?? e));
    frame.remove();
    return { direct, malformed, childHasIpc, fromChild };`);
  assert.match(outcome.direct, /^refused: /);
  assert.match(outcome.malformed, /^refused: /);
  assert.equal(outcome.childHasIpc, false);
  assert.match(outcome.fromChild, /^refused: /);
});

test("a page script that replaces the handler's postMessage after start never sees the token", async () => {
  const outcome = await env.app.run(`
    const handler = window.webkit.messageHandlers.ipc;
    const seen = [];
    const original = handler.postMessage;
    handler.postMessage = function (message) { seen.push(message); return original.call(this, message); };
    try {
      const value = await window.__VANTREL_IPC__.invoke('ping', {});
      return { value, seen: seen.length };
    } finally {
      delete handler.postMessage;
    }`);
  assert.deepEqual(outcome, { value: "vantrel-gtkwebview v1.1.2", seen: 0 });
});

test("the Close Tab accelerator reaches a listener once as a backend event", async () => {
  await env.app.run(`window.__shortcuts = []; window.__unlisten = await window.__VANTREL_IPC__.listen('shortcut', (p) => window.__shortcuts.push(p)); return true;`);
  const window = xdotool(env.display.display, "search", "--sync", "--onlyvisible", "--class", "vantrel").split("\n")[0];
  xdotool(env.display.display, "windowactivate", "--sync", window);
  // XTEST input, as a real keyboard: GTK ignores keys sent to a window directly.
  xdotool(env.display.display, "key", "ctrl+shift+w");
  await env.app.waitFor("return window.__shortcuts.length > 0", "the shortcut event");
  // A second delivery of that key press would be queued before a marker emitted only now.
  await env.app.run("await window.__VANTREL_IPC__.invoke('plugin:event|emit', { event: 'shortcut', payload: 'marker' }); return true;");
  await env.app.waitFor("return window.__shortcuts.includes('marker')", "the marker event");
  assert.deepEqual(await env.app.run("window.__unlisten(); return window.__shortcuts;"), ["close-tab", "marker"]);
});
