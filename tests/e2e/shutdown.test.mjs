// Quitting while work is under way: the app ends at once and cleanly, also under
// AddressSanitizer when the sanitizer build is there.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appBinary, appForTests, repoRoot } from "./harness.mjs";
import { startSshd, e2eUser, e2ePassword } from "./sshd.mjs";

const sanitizeBinary = join(repoRoot, "build", "sanitize", "backend", "vantrel");
const binaries = [appBinary, ...(existsSync(sanitizeBinary) && sanitizeBinary !== appBinary ? [sanitizeBinary] : [])];

let sshd;
before(async () => {
  sshd = await startSshd();
});
after(async () => {
  await sshd?.stop();
});
const env = appForTests({ start: false });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The app's own process: the child of the driver that runs our binary.
function appPid(binary) {
  const lines = execFileSync("ps", ["-eo", "pid=,args="]).toString().split("\n");
  const line = lines.find((l) => l.trim().split(/\s+/)[1] === binary);
  return line ? Number(line.trim().split(/\s+/)[0]) : null;
}

async function waitGone(pid, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    let stat = "";
    try {
      stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    } catch {
      // Gone between two looks: ended.
    }
    if (!stat || stat.split(") ")[1]?.startsWith("Z")) return true;
    await sleep(50);
  }
  return false;
}

// Starts the app, sets `work` going in the page, quits from the page as the close control
// does, and answers what the app reported on its way out.
async function quitDuring(binary, work) {
  const profile = env.newProfile();
  const reports = mkdtempSync(join(tmpdir(), "vantrel-e2e-asan-"));
  const sanitizerEnv = {
    ASAN_OPTIONS: `log_path=${join(reports, "asan")}:detect_leaks=0`,
  };
  const app = await env.launch({ profile, env: sanitizerEnv, binary });
  try {
    const pid = appPid(binary);
    assert.ok(pid, "the app's process");
    await work(app, profile);
    await app.run("window.__VANTREL_IPC__.invoke('plugin:window|close', {}); return true;").catch(() => {});
    assert.ok(await waitGone(pid, 30000), "the app ended");
    const output = app.driver.output();
    const logs = readdirSync(reports).map((name) => readFileSync(join(reports, name), "utf8")).join("\n");
    return { output, logs };
  } finally {
    await app.driver.stop();
    rmSync(reports, { recursive: true, force: true });
  }
}

const connectArgs = (sessionId) => ({ sessionId, host: "127.0.0.1", port: sshd.port, username: e2eUser, authType: "password", password: e2ePassword });

// UBSan's vptr check misreports JavaScriptCore's own objects (they carry no type information)
// where its reference counts run through the instrumented copy in our executable: only
// undefined behaviour in our own sources counts.
function assertClean({ output, logs }) {
  assert.equal(logs, "", "AddressSanitizer reports");
  assert.doesNotMatch(output, /AddressSanitizer|GLib-GObject|did not finish/);
  assert.doesNotMatch(output, /backend\/src\/[^\s]*: runtime error:/);
}

for (const binary of binaries) {
  const build = binary === sanitizeBinary ? "sanitizer build" : "app";
  test(`${build}: quitting during an upload ends the app cleanly`, async () => {
    assertClean(await quitDuring(binary, async (app, profile) => {
      const local = join(profile.home, "big.bin");
      writeFileSync(local, Buffer.alloc(256 * 1024 * 1024, 1));
      assert.deepEqual(await app.invoke("sftp_connect", { args: connectArgs("quit-sftp") }), { ok: true, value: { ok: true } });
      const started = await app.run(`
        const ipc = window.__VANTREL_IPC__;
        let moved = false;
        await ipc.listen('sftp:progress', (p) => { if (p.transferred > 0) moved = true; });
        ipc.invoke('sftp_upload', { args: { sessionId: 'quit-sftp', localPath: args[0], remotePath: args[1], transferId: 'quit' } });
        const deadline = Date.now() + 20000;
        while (!moved && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
        return moved;`, local, `${sshd.home}/quit-upload.bin`);
      assert.equal(started, true, "the upload was under way");
    }));
  });

  test(`${build}: quitting during a flood of shell output ends the app cleanly`, async () => {
    assertClean(await quitDuring(binary, async (app) => {
      await app.invoke("ssh_connect", { args: connectArgs("quit-shell") });
      const flooding = await app.run(`
        const ipc = window.__VANTREL_IPC__;
        let bytes = 0;
        const onData = ipc.channel((chunk) => { bytes += chunk.length; });
        await ipc.invoke('ssh_shell', { args: { sessionId: 'quit-shell', cols: 80, rows: 24 }, onData });
        await ipc.invoke('ssh_input', { args: { sessionId: 'quit-shell', data: 'yes flood-flood-flood\\r' } });
        const deadline = Date.now() + 20000;
        while (bytes < 1000000 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
        return bytes >= 1000000;`);
      assert.equal(flooding, true, "the shell was flooding");
    }));
  });
}
