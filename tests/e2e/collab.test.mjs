// The collaboration store in the real window against the real service: the session token goes
// only in the socket's first frame, never into the address, the app's log or what the app and
// its driver print, also when the service revokes it and the store signs out.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { appForTests } from "./harness.mjs";
import { startAccountService } from "./account_service.mjs";
import { installPageModule } from "./page_module.mjs";

const collabModule = "src/features/collab/index.ts";
let service;

before(async () => {
  service = await startAccountService();
});

after(() => service?.stop());

const env = appForTests({ start: false });

test("the session token stays out of the socket address, the app's log and the output", async () => {
  const app = await env.launch();
  try {
    await app.waitForBuiltInHost();
    const signedIn = await app.run(`
      localStorage.setItem('vantrel.debug', '1');
      await window.api.account.setApiBaseUrl(args[0]);
      const registered = await window.api.account.register('share@example.com', 'correct horse', 'sharer');
      return { registered, address: await window.api.account.wsUrl() };`, service.baseUrl);
    assert.equal(signedIn.registered.ok, true);
    const token = new URL(signedIn.address).searchParams.get("token");
    assert.ok(token);

    await installPageModule(app, collabModule);
    const shared = await app.run(`
      const { useCollabStore } = window.__pageModules[args[0]];
      const store = useCollabStore;
      const opened = [];
      const sent = [];
      const Native = window.WebSocket;
      window.WebSocket = class extends Native {
        constructor(url) {
          super(url);
          opened.push(String(url));
          const send = this.send.bind(this);
          this.send = (text) => { sent.push(text); send(text); };
        }
      };
      const until = async (condition) => {
        const deadline = Date.now() + 15000;
        while (!condition() && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 20));
        return condition();
      };
      try {
        const connected = await store.getState().connect();
        const layout = { tree: { type: 'leaf', paneId: 'p1' }, panes: { p1: { kind: 'terminal', title: 'shell' } } };
        await store.getState().share({ kind: 'terminal', title: 'shell', layout, panes: [{ paneId: 'p1', sessionId: 's-idle', kind: 'terminal', title: 'shell' }] });
        await until(() => store.getState().session !== null);
        store.getState().sendChat('hello');
        await until(() => store.getState().chat.some((line) => !line.pending));
        const state = store.getState();
        return { connected, opened, sent, code: state.session?.code, chat: state.chat, error: state.error };
      } finally {
        window.WebSocket = Native;
      }`, collabModule);
    assert.equal(shared.connected, true);
    assert.equal(shared.error, null);
    assert.deepEqual(shared.opened, [`ws://127.0.0.1:${service.port}/account-api/ws`]);
    assert.match(shared.code, /^[A-Z2-9]{6}$/);
    assert.deepEqual(shared.chat.map((line) => [line.from, line.text, line.pending]), [["sharer", "hello", undefined]]);
    assert.deepEqual(JSON.parse(shared.sent[0]), { type: "auth", token });
    assert.ok(shared.sent.slice(1).every((text) => !text.includes(token)));

    // A sign-out elsewhere revokes the token: the service closes the socket with 4001 and the
    // store signs this window out too.
    const revoked = await fetch(`${service.baseUrl}/api/auth/logout`, { method: "POST", headers: { "content-type": "application/json", authorization: `Bearer ${token}` }, body: "{}" });
    assert.equal(revoked.status, 200);
    const after = await app.run(`
      const store = window.__pageModules[args[0]].useCollabStore;
      const deadline = Date.now() + 15000;
      while (store.getState().connStatus !== 'disconnected' && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 20));
      await new Promise((resolve) => setTimeout(resolve, 300));
      return { error: store.getState().error, status: await window.api.account.status(), address: await window.api.account.wsUrl(), logs: await window.api.util.getLogs(5000) };`, collabModule);
    assert.equal(after.error, "Session expired. Sign in again via Settings → Account to collaborate.");
    assert.equal(after.status.loggedIn, false);
    assert.equal(after.address, null);
    assert.ok(after.logs.length > 0);
    assert.ok(!after.logs.join("\n").includes(token), "the app's log holds the token");
    assert.ok(!app.driver.output().includes(token), "the app's output holds the token");
  } finally {
    await app.quit();
  }
});
