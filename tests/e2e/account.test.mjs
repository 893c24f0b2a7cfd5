// The account client from the real window: register, push, and a second installation (its own
// data folder) signs in and pulls the same hosts and credentials, against the real service.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { appForTests } from "./harness.mjs";
import { startAccountService } from "./account_service.mjs";

let service, baseUrl;

before(async () => {
  service = await startAccountService();
  baseUrl = service.baseUrl;
});

after(() => service?.stop());

const env = appForTests({ start: false });

// An installation of its own: a fresh profile, pointed at the test's service.
async function installation() {
  const app = await env.launch();
  await app.waitForBuiltInHost();
  const reply = await app.run("return window.api.account.setApiBaseUrl(args[0]);", baseUrl);
  assert.deepEqual(reply, { ok: true, apiBaseUrl: baseUrl });
  return app;
}

test("a second installation signs in and pulls the hosts and credentials the first pushed", async () => {
  const first = await installation();
  const hosts = [
    { id: "h-web", name: "web", host: "web.example", port: 22, username: "deploy", authType: "password" },
    { id: "h-db", name: "db", host: "db.example", port: 2222, username: "admin", authType: "key", privateKeyPath: "/home/me/.ssh/id_ed25519" },
  ];
  let token;
  try {
    const pushed = await first.run(`
      const api = window.api;
      const registered = await api.account.register('e2e@example.com', 'correct horse', 'e2e');
      await api.hosts.save(args[0]);
      await api.creds.set('h-web', { password: 'web-secret' });
      await api.creds.set('h-db', { passphrase: 'key-secret' });
      const pushed = await api.account.push({ 'vantrel.theme': 'dark' });
      const again = await api.account.push({ 'vantrel.theme': 'dark' });
      return { registered, pushed, again, ws: await api.account.wsUrl() };`, hosts);
    assert.deepEqual(pushed.registered, { ok: true, email: "e2e@example.com", username: "e2e" });
    assert.deepEqual(pushed.pushed, { ok: true, version: 1 });
    assert.deepEqual(pushed.again, { ok: true, version: 1, unchanged: true });
    token = new URL(pushed.ws).searchParams.get("token");
    assert.ok(token);
    // The token never reaches the app's output.
    assert.ok(!first.driver.output().includes(token));
  } finally {
    await first.quit();
  }

  const second = await installation();
  try {
    const pulled = await second.run(`
      const api = window.api;
      const login = await api.account.login('e2e', 'correct horse');
      const pull = await api.account.pull();
      return { login, pull, hosts: await api.hosts.load(), web: await api.creds.get('h-web'), db: await api.creds.get('h-db'), status: await api.account.status() };`);
    assert.deepEqual(pulled.login, { ok: true, email: "e2e@example.com", username: "e2e" });
    assert.deepEqual(pulled.pull, { ok: true, preferences: { "vantrel.theme": "dark" } });
    assert.deepEqual(pulled.hosts, hosts);
    assert.deepEqual(pulled.web, { password: "web-secret" });
    assert.deepEqual(pulled.db, { passphrase: "key-secret" });
    assert.equal(pulled.status.loggedIn, true);
    assert.ok(!second.driver.output().includes(token));
  } finally {
    await second.quit();
  }
});
