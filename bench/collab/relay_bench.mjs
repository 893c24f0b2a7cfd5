// SFTP relay figures with two real windows (a host and a guest, each its own installation),
// the real account service and the fixture sshd on loopback: RELAY_MB of random bytes uploaded
// by the guest through the relay into the host's shared folder on the sshd, then downloaded
// back, beside the host's own `sftp_download` of the same file over the same session, and where
// each transfer's time went, hop by hop. The share, the join and the grant are driven from the
// page through a collaboration client of each window, installed as a page module. With
// RELAY_BEFORE_BUILD naming another build folder (as build/release), its app and account service
// are measured first in the same run.
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { join } from "node:path";
import { appBinary, launchApp, makeProfile, startDisplay } from "../../tests/e2e/harness.mjs";
import { installPageModule } from "../../tests/e2e/page_module.mjs";
import { pageScript } from "../../tests/e2e/collab_page.mjs";
import { serviceBinary, signInForTests, startAccountService } from "../../tests/e2e/account_service.mjs";
import { startSshd, e2eUser, e2ePassword } from "../../tests/e2e/sshd.mjs";
import { downloadHops, printHops, TRACING, uploadHops } from "./relay_hops.mjs";

const BYTES = Number(process.env.RELAY_MB ?? 20) * 1024 * 1024;
const ENTRY = "../tests/e2e/collab_relay_entry.ts";

const CLIENT = `${pageScript(ENTRY, 60000)}${TRACING}
  const makeClient = (sessionOf) => entry.createCollabClient({
    openSocket: tracedSocket,
    account: window.api.account,
    shellInput: () => undefined,
    paneSessionId: sessionOf,
    sftp: () => tracedSftp(window.api.sftp),
  });`;

const mbps = (bytes, ms) => `${(bytes / 1e6 / (ms / 1000)).toFixed(1)} MB/s (${(ms / 1000).toFixed(2)} s)`;

// One round with two windows of `binary` and its own account service: the upload, the
// download and the reference.
async function measure({ binary, serviceBinary, sshd, display }) {
  const service = await startAccountService({ binary: serviceBinary });
  const profiles = [makeProfile(), makeProfile()];
  const share = `${sshd.home}/relay-bench-${Date.now()}`;
  mkdirSync(share);
  execFileSync("chown", [`${e2eUser}:${e2eUser}`, share]);
  const host = await launchApp({ display: display.display, profile: profiles[0], binary });
  const guest = await launchApp({ display: display.display, profile: profiles[1], binary });
  try {
    for (const app of [host, guest]) {
      await signInForTests(app, service);
      await app.command("POST", "/timeouts", { script: 900000 });
      await installPageModule(app, ENTRY);
    }
    const code = await host.run(`${CLIENT}
      const [port, user, password, share] = args;
      const connected = await window.api.sftp.connect({ sessionId: 'bench-sftp', host: '127.0.0.1', port, username: user, authType: 'password', password });
      if (!connected.ok) throw new Error(JSON.stringify(connected));
      const client = makeClient((paneId) => (paneId === 'bench-pane' ? 'bench-sftp' : null));
      window.__benchClient = client;
      const store = client.useCollabStore;
      const layout = { tree: { type: 'leaf', paneId: 'bench-pane' }, panes: { 'bench-pane': { kind: 'sftp', title: 'bench' } } };
      await store.getState().share({ kind: 'sftp', title: 'bench', layout, panes: [{ paneId: 'bench-pane', sessionId: 'bench-sftp', kind: 'sftp', title: 'bench', root: share }] });
      await waitUntil(() => store.getState().session, 'the room');
      return store.getState().session.code;`, sshd.port, e2eUser, e2ePassword, share);
    await guest.run(`${CLIENT}
      const client = makeClient(() => null);
      window.__benchClient = client;
      await client.useCollabStore.getState().join(args[0]);
      await waitUntil(() => client.useCollabStore.getState().session, 'the join');
      return true;`, code);
    await host.run(`${CLIENT}
      const store = window.__benchClient.useCollabStore;
      await waitUntil(() => store.getState().members.some((m) => m.role === 'guest'), 'the guest');
      store.getState().grant(store.getState().members.find((m) => m.role === 'guest').connId, true);
      return true;`);
    await guest.run(`${CLIENT} await waitUntil(() => window.__benchClient.useCollabStore.getState().canWrite, 'write access'); return true;`);

    const bytes = randomBytes(BYTES);
    const base64 = bytes.toString("base64");
    const upload = await guest.run(`
      const started = performance.timeOrigin + performance.now();
      const reply = await window.__benchClient.useCollabStore.getState().sftpUpload('bench-pane', args[0], args[1]);
      const ended = performance.timeOrigin + performance.now();
      return { reply, started, ended, ms: ended - started };`, `${share}/relay.bin`, base64);
    if (upload.reply.ok !== true) throw new Error(`upload: ${JSON.stringify(upload.reply)}`);
    const arrived = readFileSync(join(share, "relay.bin")).equals(bytes);
    const download = await guest.run(`
      const started = performance.timeOrigin + performance.now();
      const got = await window.__benchClient.useCollabStore.getState().sftpDownload('bench-pane', args[0]);
      const ended = performance.timeOrigin + performance.now();
      return { started, ended, ms: ended - started, same: got.base64 === args[1], error: got.error ?? null };`, `${share}/relay.bin`, base64);
    const reference = await host.run(`
      const started = performance.now();
      const reply = await window.api.sftp.download('bench-sftp', args[0], args[1], 'dl-bench');
      return { reply, ms: performance.now() - started };`, `${share}/relay.bin`, join(profiles[0].home, "reference.bin"));
    const referenceSame = readFileSync(join(profiles[0].home, "reference.bin")).equals(bytes);

    console.log(`relay upload of ${(BYTES / 1048576).toFixed(0)} MiB: ${mbps(BYTES, upload.ms)} (goal >= 8 MB/s), bytes ${arrived ? "identical" : "DIFFER"}`);
    console.log(`relay download: ${mbps(BYTES, download.ms)} (goal >= 8 MB/s), ${download.error ?? (download.same ? "bytes identical" : "bytes DIFFER")}`);
    console.log(`the host's own sftp_download of the same file: ${mbps(BYTES, reference.ms)}, ${reference.reply.ok && referenceSame ? "bytes identical" : JSON.stringify(reference.reply)}`);
    const traces = { guest: await guest.run("return window.__relayTrace;"), host: await host.run("return window.__relayTrace;") };
    printHops("upload, hop by hop:", uploadHops({ ...traces, started: upload.started, ended: upload.ended }));
    printHops("download, hop by hop:", downloadHops({ ...traces, started: download.started, ended: download.ended }));
    console.log(`load: ${execFileSync("uptime").toString().trim()}`);
  } finally {
    await host.quit();
    await guest.quit();
    for (const profile of profiles) profile.remove();
    rmSync(share, { recursive: true, force: true });
    await service.stop();
  }
}

async function main() {
  const sshd = await startSshd();
  const display = await startDisplay();
  const before = process.env.RELAY_BEFORE_BUILD;
  const builds = [
    ...(before ? [["before", { binary: join(before, "backend", "vantrel"), serviceBinary: join(before, "service", "vantrel-account-service") }]] : []),
    ["this build", { binary: appBinary, serviceBinary }],
  ];
  try {
    for (const [name, binaries] of builds) {
      console.log(`== ${name}: ${binaries.binary}`);
      await measure({ ...binaries, sshd, display });
    }
    console.log("(the machine is shared with other builds and tests: figures are noisy)");
  } finally {
    await display.stop();
    await sshd.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
