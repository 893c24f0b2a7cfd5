// The SFTP relay with two real windows, the real account service, the fixture sshd and the
// local host. The share, the join and the grant go through a collaboration client of each
// window's own, installed as a page module, so that each case reaches the relay directly;
// the guest's file operations go through the relay transport the guest's file browser uses, and
// its upload starts from a real desktop drop from another X client.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appForTests, buildDragSource, dragEnded, startDragSource, xdotool } from "./harness.mjs";
import { pageScript } from "./collab_page.mjs";
import { installPageModule } from "./page_module.mjs";
import { startSshd, e2eUser, e2ePassword } from "./sshd.mjs";

const ENTRY = "../tests/e2e/collab_relay_entry.ts";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Each window's client and helpers, kept in the page.
const CLIENT = pageScript(ENTRY);

describe("collaboration SFTP relay", () => {
  let sshd;
  let work;
  let dragSource;
  let remoteShare;
  let localShare;
  let host;
  let guest;
  let guestProfile;
  const env = appForTests({ start: false });

  before(async () => {
    sshd = await startSshd();
    work = mkdtempSync(join(tmpdir(), "vantrel-e2e-relay-"));
    remoteShare = `${sshd.home}/relay-e2e-${Date.now()}`;
    mkdirSync(join(remoteShare, "docs"), { recursive: true });
    writeFileSync(join(remoteShare, "docs", "readme.txt"), "read me\n");
    writeFileSync(join(remoteShare, "too-big.bin"), Buffer.alloc(26 * 1024 * 1024, 7));
    symlinkSync("/etc", join(remoteShare, "etc-link"));
    execFileSync("chown", ["-R", "-h", `${e2eUser}:${e2eUser}`, remoteShare]);
    localShare = join(work, "local-share");
    mkdirSync(localShare);
    dragSource = buildDragSource(work);

    // The guest's window starts last, so that it is on top, where the desktop drag reaches it.
    host = await env.launch();
    guestProfile = env.newProfile();
    guest = await env.launch({ profile: guestProfile });
    for (const app of [host, guest]) {
      await app.command("POST", "/timeouts", { script: 300000 });
      await installPageModule(app, ENTRY);
    }
    const sessions = await host.run(`
      const [port, user, password] = args;
      const remote = await window.api.sftp.connect({ sessionId: 'relay-remote', host: '127.0.0.1', port, username: user, authType: 'password', password });
      const local = await window.api.sftp.connect({ sessionId: 'relay-local', host: '127.0.0.1', port: 22, username: '', authType: 'local' });
      return { remote, local };`, sshd.port, e2eUser, e2ePassword);
    assert.deepEqual(sessions, { remote: { ok: true }, local: { ok: true } });

    const code = await host.run(`${CLIENT}
      const [remoteShare, localShare] = args;
      const sessionOf = { 'p-remote': 'relay-remote', 'p-local': 'relay-local', 'p-term': 's-term' };
      const client = entry.createCollabClient({
        openSocket: entry.openWindowSocket,
        account: window.api.account,
        shellInput: () => undefined,
        paneSessionId: (paneId) => sessionOf[paneId] ?? null,
        sftp: () => window.api.sftp,
      });
      window.__relayClient = client;
      const store = client.useCollabStore;
      const leaf = (paneId) => ({ type: 'leaf', paneId });
      const layout = {
        tree: { type: 'horizontal', left: leaf('p-remote'), right: { type: 'vertical', top: leaf('p-local'), bottom: leaf('p-term') } },
        panes: { 'p-remote': { kind: 'sftp', title: 'remote' }, 'p-local': { kind: 'sftp', title: 'local' }, 'p-term': { kind: 'terminal', title: 'shell' } },
      };
      await store.getState().share({ kind: 'workspace', title: 'Workspace', layout, panes: [
        { paneId: 'p-remote', sessionId: 'relay-remote', kind: 'sftp', title: 'remote', root: remoteShare },
        { paneId: 'p-local', sessionId: 'relay-local', kind: 'sftp', title: 'local', root: localShare },
        { paneId: 'p-term', sessionId: 's-term', kind: 'terminal', title: 'shell' },
      ] });
      await waitUntil(() => store.getState().session, 'the room');
      return store.getState().session.code;`, remoteShare, localShare);

    await guest.run(`${CLIENT}
      const [code] = args;
      const client = entry.createCollabClient({
        openSocket: entry.openWindowSocket,
        account: window.api.account,
        shellInput: () => undefined,
        paneSessionId: () => null,
        sftp: () => window.api.sftp,
      });
      window.__relayClient = client;
      const store = client.useCollabStore;
      const deps = () => ({ ...store.getState(), readDroppedFile: (path) => window.api.util.readDroppedFile(path), saveDownload: (name, base64) => window.api.util.saveDownload(name, base64) });
      window.__relay = { remote: entry.createCollabSftpTransport('p-remote', deps), local: entry.createCollabSftpTransport('p-local', deps), store };
      await store.getState().join(code);
      await waitUntil(() => store.getState().session, 'the join');
      return true;`, code);
    await setGrant(true);
  });

  after(async () => {
    await sshd?.stop();
    if (remoteShare) rmSync(remoteShare, { recursive: true, force: true });
    if (work) rmSync(work, { recursive: true, force: true });
  });

  async function setGrant(canWrite) {
    await host.run(`${CLIENT}
      const store = window.__relayClient.useCollabStore;
      await waitUntil(() => store.getState().members.some((m) => m.role === 'guest'), 'the guest');
      store.getState().grant(store.getState().members.find((m) => m.role === 'guest').connId, args[0]);
      return true;`, canWrite);
    await guest.run(`${CLIENT}
      await waitUntil(() => window.__relay.store.getState().canWrite === args[0], 'the grant');
      return true;`, canWrite);
  }

  // One operation of the guest's transport: `call` is run in the guest's page on `t`.
  const onGuest = (call, ...args) => guest.run(`const t = window.__relay; return (${call})(...args);`, ...args);

  test("a writer lists, creates, renames and deletes in the shared folder of the sshd and of the local host", async () => {
    for (const [pane, share] of [["remote", remoteShare], ["local", localShare]]) {
      const replies = await onGuest(`async (pane, share) => {
        const t = window.__relay[pane];
        const out = [];
        out.push(await t.mkdir(share + '/made'));
        out.push(await t.createFile(share + '/made/new.txt'));
        out.push(await t.move(share + '/made/new.txt', share + '/made/renamed.txt'));
        out.push((await t.list(share + '/made')).files.map((f) => f.name));
        out.push(await t.delete(share + '/made', true));
        out.push((await t.list(share)).files.map((f) => f.name).includes('made'));
        return out;
      }`, pane, share);
      assert.deepEqual(replies, [{ ok: true }, { ok: true }, { ok: true }, ["renamed.txt"], { ok: true }, false], pane);
    }
    assert.ok(!existsSync(join(remoteShare, "made")));
  });

  test("a desktop-dropped file of 101 pieces goes up and comes back down byte for byte into the guest's Downloads", async () => {
    const dropped = join(work, "dropped.bin");
    const bytes = randomBytes(Math.floor(23.1 * 1000 * 1000));
    writeFileSync(dropped, bytes);
    await guest.run(`const entry = window.__pageModules[${JSON.stringify(ENTRY)}];
      entry.watchDesktopDrops();
      // The page takes the drop, as the file browser does, so that the window hands its data over.
      document.addEventListener('dragover', (e) => e.preventDefault());
      document.addEventListener('drop', (e) => e.preventDefault());
      return true;`);
    const source = await startDragSource(env.display.display, dragSource, 1500, 40, [dropped]);
    try {
      xdotool(env.display.display, "mousemove", "1600", "140");
      xdotool(env.display.display, "mousedown", "1");
      for (let step = 1; step <= 24; step += 1) {
        xdotool(env.display.display, "mousemove", String(Math.round(1600 - (1000 * step) / 24)), String(Math.round(140 + (260 * step) / 24)));
        await sleep(40);
      }
      const ended = dragEnded(source);
      xdotool(env.display.display, "mouseup", "1");
      await ended;
    } finally {
      source.kill("SIGTERM");
    }
    const upload = await onGuest(`async (share) => {
      const entry = window.__pageModules[${JSON.stringify(ENTRY)}];
      const files = await entry.withDesktopPaths([]);
      const progress = [];
      const off = t.remote.onProgress((p) => progress.push(p.transferred + '/' + p.total + (p.done ? ' done' : '')));
      const reply = await t.remote.uploadFiles(files, share + '/docs', 'up');
      off();
      return { files: files.map((f) => f.name), reply, last: progress.slice(-3) };
    }`, remoteShare);
    assert.deepEqual(upload, { files: ["dropped.bin"], reply: { ok: true }, last: ["100/101", "101/101", "1/1 done"] });
    assert.ok(readFileSync(join(remoteShare, "docs", "dropped.bin")).equals(bytes), "the uploaded bytes");

    const download = await onGuest(`(share) => t.remote.download(share + '/docs/dropped.bin', 'dropped.bin', 'dl-e2e')`, remoteShare);
    assert.deepEqual(download, { ok: true });
    assert.ok(readFileSync(join(guestProfile.home, "Downloads", "dropped.bin")).equals(bytes), "the downloaded bytes");
  });

  test("what the share does not give is refused", async () => {
    const refusals = await onGuest(`async (share) => {
      const s = t.store.getState();
      return {
        link: await t.remote.list(share + '/etc-link'),
        up: await s.sftpRpc('p-remote', 'readFile', { remotePath: share + '/../relay-secret' }),
        terminal: await s.sftpRpc('p-term', 'list', { remotePath: '/' }),
        big: await s.sftpDownload('p-remote', share + '/too-big.bin'),
        notDropped: await window.api.util.readDroppedFile('/etc/passwd'),
      };
    }`, remoteShare);
    assert.deepEqual(refusals, {
      link: { error: "Outside the shared folder" },
      up: { error: "Outside the shared folder" },
      terminal: { error: "SFTP pane is not shared" },
      big: { error: "File exceeded size limit during read. Aborted." },
      notDropped: { error: "This file was not dropped on this window." },
    });
  });

  test("an upload that lost a piece on the way writes nothing: \"Upload incomplete\"", async () => {
    // A second connection of the guest's account speaks the frames itself, as a faulty or hostile
    // client would, and leaves out the middle one of three pieces.
    const connId = await guest.run(`${CLIENT}
      const { address, token } = entry.splitSocketAddress(await window.api.account.wsUrl());
      const frames = [];
      let socket;
      const connId = await new Promise((resolve) => {
        socket = entry.openWindowSocket(address, {
          open: () => socket.send(JSON.stringify({ type: 'auth', token })),
          text: (data) => {
            const frame = JSON.parse(data);
            frames.push(frame);
            if (frame.type === 'ready') resolve(frame.connId);
          },
          error: () => undefined,
          close: () => undefined,
        });
      });
      window.__scripted = { socket, frames };
      socket.send(JSON.stringify({ type: 'join', code: window.__relay.store.getState().session.code }));
      return connId;`);
    await host.run(`${CLIENT}
      const store = window.__relayClient.useCollabStore;
      await waitUntil(() => store.getState().members.some((m) => m.connId === args[0]), 'the scripted guest');
      store.getState().grant(args[0], true);
      return true;`, connId);
    const answer = await guest.run(`${CLIENT}
      const [share] = args;
      const { socket, frames } = window.__scripted;
      await waitUntil(() => frames.some((f) => f.type === 'write-changed' && f.canWrite), 'the grant');
      const piece = (seq) => ({ type: 'sftp-rpc', op: 'upload', reqId: 'rpc-gap', stream: 'p-remote', args: { remotePath: share + '/gap.bin', chunk: 'AAAA', seq, total: 3 } });
      socket.send(JSON.stringify(piece(0)));
      socket.send(JSON.stringify(piece(2)));
      await waitUntil(() => frames.some((f) => f.reqId === 'rpc-gap'), 'the answer');
      socket.close();
      return frames.find((f) => f.reqId === 'rpc-gap').error ?? null;`, remoteShare);
    assert.equal(answer, "Upload incomplete");
    assert.equal(existsSync(join(remoteShare, "gap.bin")), false);
  });

  test("a viewer gets \"Not permitted\"", async () => {
    await setGrant(false);
    try {
      const reply = await onGuest(`(share) => t.remote.list(share)`, remoteShare);
      assert.deepEqual(reply, { error: "Not permitted" });
    } finally {
      await setGrant(true);
    }
  });
});
