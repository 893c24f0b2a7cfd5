// The page reaches a real sshd through the real window: connect, exec, shell, SFTP.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync, readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { appForTests } from "./harness.mjs";
import { startSshd, e2eUser, e2ePassword } from "./sshd.mjs";

let sshd;
before(async () => {
  sshd = await startSshd();
});
after(async () => {
  await sshd?.stop();
});
const env = appForTests();

const connectArgs = (sessionId) => ({ sessionId, host: "127.0.0.1", port: sshd.port, username: e2eUser, authType: "password", password: e2ePassword });

test("ssh_connect then ssh_exec runs a command on the host", async () => {
  assert.deepEqual(await env.app.invoke("ssh_connect", { args: connectArgs("e2e-exec") }), { ok: true, value: { ok: true } });
  const exec = await env.app.invoke("ssh_exec", { args: { sessionId: "e2e-exec", command: "echo hi" } });
  assert.deepEqual(exec, { ok: true, value: { stdout: "hi\n", stderr: "", code: 0 } });
  assert.deepEqual(await env.app.invoke("ssh_disconnect", { sessionId: "e2e-exec" }), { ok: true, value: true });
});

test("a shell's output comes back through its channel", async () => {
  await env.app.invoke("ssh_connect", { args: connectArgs("e2e-shell") });
  const output = await env.app.run(`
    let text = '';
    const ipc = window.__VANTREL_IPC__;
    const onData = ipc.channel((chunk) => { text += chunk; });
    const opened = await ipc.invoke('ssh_shell', { args: { sessionId: 'e2e-shell', cols: 80, rows: 24 }, onData });
    if (!opened.ok) return opened;
    await ipc.invoke('ssh_input', { args: { sessionId: 'e2e-shell', data: 'echo mark-$((40+2))\\r' } });
    const deadline = Date.now() + 10000;
    while (!text.includes('mark-42') && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    await ipc.invoke('ssh_dispose_shell', { sessionId: 'e2e-shell' });
    return { ok: true, seen: text.includes('mark-42') };`);
  assert.deepEqual(output, { ok: true, seen: true });
});

test("SFTP lists, uploads with progress events and downloads", async () => {
  assert.deepEqual(await env.app.invoke("sftp_connect", { args: connectArgs("e2e-sftp") }), { ok: true, value: { ok: true } });
  const listing = await env.app.invoke("sftp_list", { args: { sessionId: "e2e-sftp", remotePath: "/" } });
  assert.ok(listing.value.files.some((file) => file.name === "home" && file.type === "d"), JSON.stringify(listing));

  const local = join(env.profile.home, "upload.bin");
  writeFileSync(local, Buffer.alloc(3 * 1024 * 1024, 7));
  const remote = `${sshd.home}/e2e-upload.bin`;
  const upload = await env.app.run(`
    const ipc = window.__VANTREL_IPC__;
    const events = [];
    const unlisten = await ipc.listen('sftp:progress', (p) => events.push(p));
    const reply = await ipc.invoke('sftp_upload', { args: { sessionId: 'e2e-sftp', localPath: args[0], remotePath: args[1], transferId: 't1' } });
    const deadline = Date.now() + 5000;
    while (!events.some((e) => e.done) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
    unlisten();
    return { reply, events };`, local, remote);
  assert.deepEqual(upload.reply, { ok: true });
  const last = upload.events.at(-1);
  assert.equal(last.done, true);
  assert.equal(last.transferred, 3 * 1024 * 1024);
  assert.equal(last.transferId, "t1");

  const back = join(env.profile.home, "download.bin");
  const download = await env.app.invoke("sftp_download", { args: { sessionId: "e2e-sftp", remotePath: remote, localPath: back } });
  assert.deepEqual(download, { ok: true, value: { ok: true } });
  assert.ok(existsSync(back));
  assert.ok(readFileSync(back).equals(readFileSync(local)));
  await env.app.invoke("sftp_disconnect", { sessionId: "e2e-sftp" });
});

test("host list and credentials round-trip through the window", async () => {
  const hosts = [{ id: "h1", name: "box", hostname: "10.0.0.1", port: 22, username: "me", authType: "password" }];
  await env.app.waitForBuiltInHost();
  assert.deepEqual(await env.app.invoke("hosts_save", { hosts }), { ok: true, value: null });
  assert.deepEqual((await env.app.invoke("hosts_load", {})).value, hosts);
  assert.equal((await env.app.invoke("hosts_save", {})).ok, false);
  assert.deepEqual((await env.app.invoke("hosts_load", {})).value, hosts);
  assert.deepEqual(await env.app.invoke("creds_set", { id: "h1", cred: { password: "pw" } }), { ok: true, value: null });
  assert.deepEqual((await env.app.invoke("creds_get", { id: "h1" })).value, { password: "pw" });
  await env.app.invoke("ai_keys_set", { provider: "openai", key: "sk-test" });
  assert.deepEqual(await env.app.invoke("ai_keys_get", { provider: "openai" }), { ok: true, value: "sk-test" });
});
