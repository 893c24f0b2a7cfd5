// Host and guest stores against the real account service on loopback, each on its own socket.
import { promises as fsp } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { newPaneState } from '../../model/paneRecords';
import { followShellOutput, setSessionPtyDims } from '../../services/terminalSessions';
import { useAppStore } from '../../store/useAppStore';
import { revokeToken, startAccountService, type AccountService, type ServiceUser } from '../../test/accountService';
import { rawConnection, recordingSocketOpener, type SocketLog } from '../../test/nodeSocket';
import { fileSystemSftp } from '../../test/fileSystemSftp';
import { installShellBridge, type ShellBridge } from '../../test/shellBridge';
import { startTcpProxy } from '../../test/tcpProxy';
import { oneLeafLayout } from './collabRules';
import type { PaneRuntime } from '../../model/paneRecords';
import type { SharePane } from './collabTypes';
import { utf8Length } from '../../lib/utf8';
import { MAX_FRAME_BYTES } from './frameSize';
import { GUEST_BUFFER_CAP } from './guestMirrors';
import { MAX_WAITING_PER_STREAM } from './outputForwarder';
import { RPC_CHUNK } from './sftpRelayRules';
import { createCollabClient, KIND_SWITCH_TIMEOUT_MS, TEXTS, workspacePaneSessionId, type CollabClient, type CollabStore } from './useCollabStore';

const realSetTimeout = globalThis.setTimeout;
const pause = (ms: number) => new Promise((resolve) => realSetTimeout(resolve, ms));

async function until(condition: () => boolean, what: string, timeoutMs = 20000): Promise<void> {
  const deadline = performance.now() + timeoutMs;
  while (!condition()) {
    if (performance.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await pause(5);
  }
}

type Frame = Record<string, unknown> & { type: string };
const frames = (texts: string[]): Frame[] => texts.map((text) => JSON.parse(text) as Frame);

interface TestClient {
  client: CollabClient;
  state: () => CollabStore;
  log: SocketLog;
  user: ServiceUser;
}

let service: AccountService;
let alice: ServiceUser;
let bob: ServiceUser;
let carol: ServiceUser;
let shell: ShellBridge;
const clients: TestClient[] = [];
const hostFiles = fileSystemSftp();
const consoleText: string[] = [];

function clientOf(user: ServiceUser, rewrite?: (address: string) => string): TestClient {
  const { open, log } = recordingSocketOpener(rewrite);
  const client = createCollabClient({
    openSocket: open,
    account: user,
    shellInput: (sessionId, data) => window.api.ssh.sendInput(sessionId, data),
    paneSessionId: workspacePaneSessionId,
    sftp: () => hostFiles,
  });
  const test = { client, state: () => client.useCollabStore.getState(), log, user };
  clients.push(test);
  return test;
}

function setPane(paneId: string, fields: Partial<PaneRuntime>): void {
  useAppStore.setState((s) => ({ panes: { ...s.panes, [paneId]: { ...newPaneState(), status: 'connected', ...fields } } }));
}

function terminalPane(paneId: string, sessionId: string, title = paneId): SharePane {
  setPane(paneId, { kind: 'terminal', sessionId });
  followShellOutput(sessionId);
  return { paneId, sessionId, kind: 'terminal', title };
}

async function shareOne(host: TestClient, pane: SharePane): Promise<string> {
  const kind = pane.kind === 'sftp' ? 'sftp' : 'terminal';
  await host.state().share({ kind, title: pane.title, layout: oneLeafLayout(pane.paneId, pane.kind, pane.title), panes: [pane] });
  await until(() => Boolean(host.state().session?.code), 'the room');
  return host.state().session!.code;
}

async function joinRoom(guest: TestClient, host: TestClient, code: string): Promise<void> {
  const before = host.state().members.length;
  await guest.state().join(` ${code.toLowerCase()} `);
  await until(() => guest.state().session?.role === 'guest', 'the join');
  await until(() => host.state().members.length > Math.max(before, 1), 'the host to see the guest');
}

function connIdOf(test: TestClient): string {
  const ready = frames(test.log.received).find((frame) => frame.type === 'ready');
  return String(ready?.connId);
}

function mirror(guest: TestClient, stream: string): string[] {
  const seen: string[] = [];
  guest.state().subscribeTerminal(stream, (text) => seen.push(text));
  return seen;
}

beforeAll(async () => {
  service = await startAccountService();
  [alice, bob, carol] = await Promise.all(['alice', 'bob', 'carol'].map((name) => service.register(name)));
  // Sessions followed in one test stay followed by the terminal sessions service.
  shell = installShellBridge();
}, 60000);

afterAll(async () => {
  await service?.stop();
});

beforeEach(() => {
  shell.inputs.length = 0;
  for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const) {
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void consoleText.push(args.map(String).join(' ')));
  }
});

afterEach(async () => {
  vi.useRealTimers();
  for (const test of clients.splice(0)) {
    test.state().leave();
    for (const socket of test.log.sockets) socket.terminate();
  }
  // Whatever happened, no token reached the console.
  for (const user of [alice, bob, carol]) expect(consoleText.join('\n')).not.toContain(user.token);
});

describe('the collaboration store against the real service', () => {
  it('opens the socket at the bare address and sends the token only in the first frame', async () => {
    const host = clientOf(alice);
    await expect(host.state().connect()).resolves.toBe(true);
    expect(host.state().connStatus).toBe('connected');
    expect(host.log.addresses).toEqual([`ws://127.0.0.1:${service.port}/account-api/ws`]);
    await shareOne(host, terminalPane('p-first', 's-first'));
    host.state().sendChat('hello');
    await until(() => host.state().chat.some((m) => !m.pending), 'the chat echo');
    expect(JSON.parse(host.log.sent[0])).toEqual({ type: 'auth', token: alice.token });
    expect(host.log.sent.slice(1).join('\n')).not.toContain(alice.token);
    expect(host.log.sent.length).toBeGreaterThan(2);
  });

  it('refuses to open while signed out', async () => {
    const signedOut: ServiceUser = { ...alice, wsUrl: async () => null };
    const host = clientOf(signedOut);
    await expect(host.state().connect()).resolves.toBe(false);
    expect(host.state().error).toBe(TEXTS.signedOut);
    expect(host.log.addresses).toEqual([]);
  });

  it('a guest catches up from the replay and the pty size, then follows; a late mirror gets the last 262144 characters', async () => {
    const host = clientOf(alice);
    const guest = clientOf(bob);
    const pane = terminalPane('p-cat', 's-cat', 'build box');
    setSessionPtyDims('s-cat', 132, 43);
    await shell.output('s-cat', 'earlier output\r\n$ ');
    const code = await shareOne(host, pane);
    await joinRoom(guest, host, code);
    expect(guest.state().session).toMatchObject({ code, role: 'guest', host: 'alice', kind: 'terminal' });
    expect(guest.state().layout).toEqual(oneLeafLayout('p-cat', 'terminal', 'build box'));
    const seen = mirror(guest, 'p-cat');
    await until(() => seen.join('').includes('$ '), 'the snapshot');
    expect(seen.join('')).toBe('earlier output\r\n$ ');
    expect(guest.state().ptyDimsByStream['p-cat']).toEqual({ cols: 132, rows: 43 });

    // Many small chunks within one task leave as one frame.
    const dataFrames = () => frames(host.log.sent).filter((frame) => frame.type === 'data').length;
    const before = dataFrames();
    for (let i = 0; i < 50; i += 1) void shell.output('s-cat', `line ${i}\r\n`);
    await until(() => seen.join('').includes('line 49'), 'the burst');
    expect(dataFrames() - before).toBe(1);

    let all = seen.join('');
    const line = 'abcdefghijklmnopqrstuvwxyz0123456789'.repeat(100);
    for (let i = 0; all.length < 300000; i += 1) {
      await shell.output('s-cat', `${i}:${line}\r\n`);
      all += `${i}:${line}\r\n`;
    }
    await until(() => seen.join('').length === all.length, 'the long output');
    expect(seen.join('')).toBe(all);
    const late = mirror(guest, 'p-cat');
    expect(late).toEqual([all.slice(-GUEST_BUFFER_CAP)]);
  });

  it('cuts 2 MB of escape-heavy output into frames of at most 480 KiB, and the guest gets every byte without a rate-limit frame', async () => {
    const host = clientOf(alice);
    const guest = clientOf(bob);
    const code = await shareOne(host, terminalPane('p-esc', 's-esc'));
    await joinRoom(guest, host, code);
    const seen = mirror(guest, 'p-esc');
    // ESC costs 6 bytes once escaped; the emoji and the accents are cut only between code points.
    const unit = '\x1b[1;31m\x1b[0m"\\é😀\x07';
    const text = unit.repeat(Math.ceil((2 * 1024 * 1024) / unit.length));
    // Whole code points per chunk, as the bridge delivers them.
    const piece = unit.length * 3800;
    for (let at = 0; at < text.length; at += piece) await shell.output('s-esc', text.slice(at, at + piece));
    await until(() => seen.join('').length >= text.length, 'all the output', 60000);
    expect(seen.join('')).toBe(text);
    const sizes = host.log.sent.filter((t) => t.startsWith('{"type":"data"')).map(utf8Length);
    expect(Math.max(...sizes)).toBeLessThanOrEqual(MAX_FRAME_BYTES);
    expect(sizes.length).toBeGreaterThan(2 * 1024 * 1024 / MAX_FRAME_BYTES);
    const complaints = [...frames(host.log.received), ...frames(guest.log.received)].filter((frame) => frame.type === 'error');
    expect(complaints).toEqual([]);
  }, 90000);

  it('holds the shell back past 4 MiB waiting, and lets it go once the output left', async () => {
    const host = clientOf(alice);
    const guest = clientOf(bob);
    const code = await shareOne(host, terminalPane('p-flood', 's-flood'));
    await joinRoom(guest, host, code);
    const seen = mirror(guest, 'p-flood');
    expect(shell.output('s-flood', 'small')).toBeUndefined();
    const chunk = 'x'.repeat(MAX_WAITING_PER_STREAM + 1);
    const held = shell.output('s-flood', chunk);
    expect(held).toBeInstanceOf(Promise);
    await held;
    await until(() => seen.join('').length === chunk.length + 'small'.length, 'the flood', 60000);
    expect(seen.join('')).toBe(`small${chunk}`);
    expect(frames(host.log.received).filter((frame) => frame.type === 'error')).toEqual([]);
  }, 90000);

  it('chat: the echo replaces the pending copy, replies carry their quote, and a burst of 300 lines all arrive', async () => {
    const host = clientOf(alice);
    const guest = clientOf(bob);
    const code = await shareOne(host, terminalPane('p-chat', 's-chat'));
    await joinRoom(guest, host, code);
    host.state().sendChat('  restarting nginx  ');
    expect(host.state().chat).toEqual([expect.objectContaining({ from: 'alice', text: 'restarting nginx', pending: true })]);
    await until(() => host.state().chat[0]?.pending === undefined, 'the echo');
    expect(host.state().chat).toHaveLength(1);
    guest.state().sendChat('ok', { from: 'alice', text: 'restarting nginx' });
    await until(() => host.state().chat.length === 2 && guest.state().chat.every((m) => !m.pending), 'the reply');
    expect(host.state().chat[1]).toMatchObject({ from: 'bob', text: 'ok', replyTo: { from: 'alice', text: 'restarting nginx' } });
    guest.state().sendChat('   ');
    expect(guest.state().chat).toHaveLength(2);

    for (let i = 0; i < 300; i += 1) host.state().sendChat(`line ${i}`);
    // The service sends the guest its copy and the host its echo on two sockets: either may come first.
    await until(() => guest.state().chat.length === 302 && host.state().chat.every((m) => !m.pending), 'the burst of chat and its echoes', 30000);
    expect(host.state().chat).toHaveLength(302);
    expect(frames(host.log.received).filter((frame) => frame.type === 'error')).toEqual([]);
  }, 60000);

  it('invites arrive once per room, and joining drops them', async () => {
    const host = clientOf(alice);
    const guest = clientOf(bob);
    await guest.state().connect();
    const code = await shareOne(host, terminalPane('p-inv', 's-inv'));
    host.state().invite(' bob ');
    host.state().invite('bob');
    await until(() => frames(guest.log.received).filter((frame) => frame.type === 'invite').length === 2, 'both invites');
    expect(guest.state().invites).toEqual([{ code, kind: 'terminal', title: 'p-inv', from: 'alice' }]);
    await joinRoom(guest, host, code);
    expect(guest.state().invites).toEqual([]);
    expect(guest.state().lastGuestCode).toBe(code);
  });

  it('write access follows the grant and is read from the own connection, not the user name', async () => {
    const host = clientOf(alice);
    const guest = clientOf(bob);
    const code = await shareOne(host, terminalPane('p-grant', 's-grant'));
    await joinRoom(guest, host, code);
    expect(guest.state().canWrite).toBe(false);
    guest.state().sendInput('p-grant', 'id\r');
    host.state().grant(connIdOf(guest), true);
    await until(() => guest.state().canWrite, 'the grant');
    guest.state().sendInput('p-grant', 'whoami\r');
    await until(() => shell.inputs.length > 0, 'the keystrokes');
    expect(shell.inputs).toEqual([{ sessionId: 's-grant', data: 'whoami\r' }]);

    // The host's own account on a second device joins as a guest: the host's entry carries its
    // name too, but this connection may not write.
    const secondDevice = clientOf(alice);
    await joinRoom(secondDevice, host, code);
    expect(secondDevice.state().members.filter((m) => m.username === 'alice').map((m) => m.canWrite).sort()).toEqual([false, true]);
    expect(secondDevice.state().canWrite).toBe(false);
    secondDevice.state().sendInput('p-grant', 'reboot\r');
    expect(frames(secondDevice.log.sent).filter((frame) => frame.type === 'input')).toEqual([]);
  });

  it('a revoked token (4001) signs out with its text, also after a leave; 4008 refuses without signing out', async () => {
    const dave = await service.register('dave');
    const host = clientOf(dave);
    await shareOne(host, terminalPane('p-rev', 's-rev'));
    host.state().leave();
    expect(host.state().connStatus).toBe('connected');
    expect(await revokeToken(service, dave.token)).toBe(200);
    await until(() => host.state().connStatus === 'disconnected', 'the close');
    expect(host.state().error).toBe(TEXTS.revoked);
    expect(dave.logouts).toBe(1);

    const erin = await service.register('erin');
    const others = await Promise.all(Array.from({ length: 5 }, () => rawConnection(`ws://127.0.0.1:${service.port}/ws`, erin.token)));
    try {
      const extra = clientOf(erin);
      await expect(extra.state().connect()).resolves.toBe(false);
      await until(() => extra.state().error === TEXTS.tooMany, 'the refusal');
      expect(erin.logouts).toBe(0);
      expect(extra.state().connStatus).toBe('disconnected');
    } finally {
      for (const other of others) other.socket.terminate();
    }
  });

  it('a guest rejoins after 500, 1000, 2000, 4000, 8000, 8000 ms, after 500 again once ready, and a leave while opening closes quietly', async () => {
    const proxy = await startTcpProxy(service.port);
    try {
      const host = clientOf(alice);
      const guest = clientOf(bob, (address) => address.replace(`:${service.port}/`, `:${proxy.port}/`));
      const code = await shareOne(host, terminalPane('p-re', 's-re'));
      await joinRoom(guest, host, code);
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });

      const lost = async () => {
        await until(() => guest.state().connStatus === 'disconnected' && vi.getTimerCount() > 0, 'the rejoin timer');
        expect(guest.state().session?.code).toBe(code);
      };
      // The next attempt comes exactly after `delay`: none a millisecond before.
      const attemptAfter = async (delay: number) => {
        const opened = guest.log.addresses.length;
        await vi.advanceTimersByTimeAsync(delay - 1);
        await pause(20);
        expect(guest.log.addresses.length).toBe(opened);
        await vi.advanceTimersByTimeAsync(1);
        await until(() => guest.log.addresses.length === opened + 1, `the attempt after ${delay} ms`);
      };

      proxy.mode = 'refuse';
      proxy.cutAll();
      for (const delay of [500, 1000, 2000, 4000, 8000]) {
        await lost();
        await attemptAfter(delay);
      }
      await lost();
      proxy.mode = 'pass';
      await attemptAfter(8000);
      await until(() => guest.state().connStatus === 'connected' && host.state().members.length === 2, 'the rejoin');

      proxy.cutAll();
      await lost();
      proxy.mode = 'hold';
      await attemptAfter(500);
      expect(guest.state().connStatus).toBe('connecting');
      guest.state().leave();
      await until(() => guest.state().connStatus === 'disconnected', 'the quiet close');
      await pause(50);
      expect(vi.getTimerCount()).toBe(0);
      expect(guest.state().error).toBeNull();
      expect(guest.state().lastGuestCode).toBe(code);
      expect(frames(guest.log.sent).filter((frame) => frame.type === 'join')).toHaveLength(2);
    } finally {
      vi.useRealTimers();
      proxy.cutAll();
      await proxy.close();
    }
  }, 60000);

  it.each([
    ['a burst past the rate limit', (socket: { send(text: string): void }) => {
      for (let i = 0; i < 130; i += 1) socket.send(JSON.stringify({ type: 'chat', text: `raw ${i}` }));
    }, 'Too many messages per second: some were dropped'],
    ['a frame over 512 KB', (socket: { send(text: string): void }) => socket.send(JSON.stringify({ type: 'chat', text: 'x'.repeat(600 * 1024) })), 'A message over 512 KB was dropped'],
  ])('shows the service refusing %s', async (_name, flood, text) => {
    const host = clientOf(alice);
    await shareOne(host, terminalPane('p-limit', 's-limit'));
    // Past the sender, straight onto the socket, as a client without pacing would.
    flood(host.log.sockets[0]);
    await until(() => host.state().error !== null, 'the refusal');
    expect(host.state().error).toBe(text);
  });

  it('a host that loses its socket ends the share and says so', async () => {
    const host = clientOf(alice);
    await shareOne(host, terminalPane('p-lost', 's-lost'));
    host.log.sockets[0].terminate();
    await until(() => host.state().session === null, 'the end');
    expect(host.state().error).toBe(TEXTS.hostLost);
  });

  it('retargets to a new session of the same pane, and sends nothing for a repeat', async () => {
    const host = clientOf(alice);
    const guest = clientOf(bob);
    const terminal = terminalPane('p-move', 's-move-1', 'web');
    const code = await shareOne(host, terminal);
    await joinRoom(guest, host, code);
    const layouts = () => frames(host.log.sent).filter((frame) => frame.type === 'layout').length;
    const before = layouts();
    const files: SharePane = { paneId: 'p-move', sessionId: 'f-move-2', kind: 'sftp', title: 'web' };
    host.state().broadcastSftpForPane('p-move', { path: '/srv', files: [{ name: 'a', type: '-', size: 1 }] });
    host.state().retargetShare(files);
    host.state().retargetShare({ ...terminal, sessionId: 's-move-3' });
    host.state().retargetShare({ ...terminal, sessionId: 's-move-3' });
    expect(layouts() - before).toBe(2);
    await until(() => guest.state().layout?.panes['p-move']?.kind === 'terminal', 'the last layout');
    host.state().retargetShare(files);
    await until(() => guest.state().sftpByStream['p-move']?.path === '/srv', 'the cached listing');
  });
});

describe('the host checks every guest frame itself', () => {
  it.each([
    ['input without write', { type: 'input', stream: 'p-term', payload: 'rm -rf ~\r' }, 'viewer'],
    ['input to an SFTP stream', { type: 'input', stream: 'p-files', payload: 'ls\r' }, 'writer'],
    ['input to an unshared stream', { type: 'input', stream: 'p-other', payload: 'ls\r' }, 'writer'],
    ['input after the pane reconnected', { type: 'input', stream: 'p-term', payload: 'ls\r' }, 'reconnected'],
    ['a non-string payload', { type: 'input', stream: 'p-term', payload: ['ls\r'] }, 'writer'],
    ['a payload over 64 KiB', { type: 'input', stream: 'p-term', payload: 'y'.repeat(64 * 1024 + 1) }, 'writer'],
    ['switch-kind in a workspace share', { type: 'switch-kind', kind: 'sftp' }, 'writer'],
    ['browser-url to file:///etc/passwd', { type: 'browser-url', stream: 'p-web', url: 'file:///etc/passwd' }, 'writer'],
    ['browser-url to javascript:x', { type: 'browser-url', stream: 'p-web', url: 'javascript:x' }, 'writer'],
    ['browser-url to a terminal stream', { type: 'browser-url', stream: 'p-term', url: 'https://example.com/' }, 'writer'],
    ['browser-url from a viewer', { type: 'browser-url', stream: 'p-web', url: 'https://example.com/' }, 'viewer'],
  ])('%s reaches nothing', async (_name, frame, as) => {
    const host = clientOf(alice);
    const switches: string[] = [];
    host.client.setSwitchKindHandler((kind) => switches.push(kind));
    const term = terminalPane('p-term', 's-term');
    terminalPane('p-other', 's-other');
    setPane('p-files', { kind: 'sftp', sessionId: 'f-files' });
    setPane('p-web', { kind: 'browser', sessionId: null });
    const panes: SharePane[] = [term, { paneId: 'p-files', sessionId: 'f-files', kind: 'sftp', title: 'files' }, { paneId: 'p-web', sessionId: '', kind: 'browser', title: 'web' }];
    const layout = {
      tree: { type: 'horizontal' as const, left: { type: 'leaf' as const, paneId: 'p-term' }, right: { type: 'vertical' as const, top: { type: 'leaf' as const, paneId: 'p-files' }, bottom: { type: 'leaf' as const, paneId: 'p-web' } } },
      panes: { 'p-term': { kind: 'terminal' as const, title: 'p-term' }, 'p-files': { kind: 'sftp' as const, title: 'files' }, 'p-web': { kind: 'browser' as const, title: 'web' } },
    };
    await host.state().share({ kind: 'workspace', title: 'Workspace', layout, panes });
    await until(() => Boolean(host.state().session?.code), 'the room');
    const guest = await rawConnection(`ws://127.0.0.1:${service.port}/ws`, bob.token);
    try {
      guest.socket.send(JSON.stringify({ type: 'join', code: host.state().session!.code }));
      await until(() => host.state().members.length === 2, 'the scripted guest');
      host.state().grant(guest.connId, true);
      const confirmed = (f: Frame) => f.type === 'presence' && (f.members as Array<{ connId: string; canWrite: boolean }>).some((m) => m.connId === guest.connId && m.canWrite);
      await until(() => frames(host.log.received).some(confirmed), 'the grant');
      // The service lets a writer's frames through; the host's own list decides.
      if (as === 'viewer') host.client.useCollabStore.setState({ members: host.state().members.map((m) => (m.connId === guest.connId ? { ...m, canWrite: false } : m)) });
      if (as === 'reconnected') setPane('p-term', { kind: 'terminal', sessionId: 's-term-again' });

      const marker = `row-${Math.random()}`;
      guest.socket.send(JSON.stringify(frame));
      guest.socket.send(JSON.stringify({ type: 'sftp-rpc', op: 'list', args: { remotePath: '/' }, reqId: marker, stream: 'p-files' }));
      await until(() => host.log.received.some((text) => text.includes(marker)), 'the frames at the host');
      expect(host.log.received.some((text) => JSON.parse(text).type === frame.type)).toBe(true);
      expect(shell.inputs).toEqual([]);
      expect(switches).toEqual([]);
      expect(host.state().switchQuestion).toBeNull();
      expect(host.state().browserUrlByStream).toEqual({});
      if (as === 'viewer') {
        await until(() => guest.frames.some((f) => f.reqId === marker), 'the refusal');
        expect(guest.frames.find((f) => f.reqId === marker)).toMatchObject({ type: 'sftp-rpc-result', error: 'Not permitted' });
      }
    } finally {
      guest.socket.terminate();
    }
  });

  it('lets a writer type into the shared terminal and move the shared browser pane to a web page', async () => {
    const host = clientOf(alice);
    const term = terminalPane('p-term2', 's-term2');
    setPane('p-web2', { kind: 'browser', sessionId: null });
    const layout = {
      tree: { type: 'horizontal' as const, left: { type: 'leaf' as const, paneId: 'p-term2' }, right: { type: 'leaf' as const, paneId: 'p-web2' } },
      panes: { 'p-term2': { kind: 'terminal' as const, title: 't' }, 'p-web2': { kind: 'browser' as const, title: 'w' } },
    };
    await host.state().share({ kind: 'workspace', title: 'Workspace', layout, panes: [term, { paneId: 'p-web2', sessionId: '', kind: 'browser', title: 'w' }] });
    await until(() => Boolean(host.state().session?.code), 'the room');
    const guest = clientOf(bob);
    await joinRoom(guest, host, host.state().session!.code);
    host.state().grant(connIdOf(guest), true);
    await until(() => guest.state().canWrite, 'the grant');
    guest.state().sendInput('p-term2', 'uptime\r');
    guest.state().broadcastBrowserUrlAsGuest('p-web2', 'https://example.org/status');
    await until(() => host.state().browserUrlByStream['p-web2'] !== undefined && shell.inputs.length === 1, 'both frames');
    expect(shell.inputs).toEqual([{ sessionId: 's-term2', data: 'uptime\r' }]);
    expect(host.state().browserUrlByStream).toEqual({ 'p-web2': 'https://example.org/status' });
  });

  // A host sharing one terminal, with a switch handler, and a guest who may write.
  async function switchingPair(paneId: string) {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const host = clientOf(alice);
    const guest = clientOf(bob);
    const switches: string[] = [];
    host.client.setSwitchKindHandler((kind) => switches.push(kind));
    const code = await shareOne(host, terminalPane(paneId, `s-${paneId}`));
    await joinRoom(guest, host, code);
    host.state().grant(connIdOf(guest), true);
    await until(() => guest.state().canWrite, 'the grant');
    return { host, guest, switches };
  }

  it('a switch request waits for the host: yes switches, no answer within 8 s refuses', async () => {
    const { host, guest, switches } = await switchingPair('p-sw');

    guest.state().requestKindSwitch('sftp');
    expect(guest.state().pendingKindSwitch).toBe('sftp');
    await until(() => host.state().switchQuestion !== null, 'the question');
    expect(host.state().switchQuestion).toEqual({ from: connIdOf(guest), username: 'bob', kind: 'sftp' });
    expect(switches).toEqual([]);
    host.state().answerKindSwitch(true);
    expect(switches).toEqual(['sftp']);
    expect(host.client.sharedPaneId()).toBe('p-sw');

    guest.state().requestKindSwitch('terminal');
    await until(() => host.state().switchQuestion !== null, 'the second question');
    await vi.advanceTimersByTimeAsync(KIND_SWITCH_TIMEOUT_MS);
    expect(host.state().switchQuestion).toBeNull();
    expect(guest.state().pendingKindSwitch).toBeNull();
    host.state().answerKindSwitch(true);
    expect(switches).toEqual(['sftp']);
  });

  it('a declined switch, or one left unanswered, tells the guest so and changes nothing', async () => {
    const { host, guest, switches } = await switchingPair('p-no');

    for (const answer of ['no', 'none'] as const) {
      guest.state().requestKindSwitch('sftp');
      expect(guest.state().switchNotice).toBeNull();
      await until(() => host.state().switchQuestion !== null, 'the question');
      if (answer === 'no') host.state().answerKindSwitch(false);
      else await vi.advanceTimersByTimeAsync(KIND_SWITCH_TIMEOUT_MS);
      await until(() => guest.state().pendingKindSwitch === null, 'the refusal');
      expect(guest.state().switchNotice).toBe('The host declined the switch');
      expect(guest.state().layout?.panes['p-no']?.kind).toBe('terminal');
    }
    expect(switches).toEqual([]);
  });
});

describe('the SFTP relay against the real service and real files', () => {
  let top: string;
  let share: string;

  beforeEach(async () => {
    top = await fsp.realpath(await fsp.mkdtemp(join(tmpdir(), 'relay-')));
    share = join(top, 'share');
    await fsp.mkdir(join(share, 'docs'), { recursive: true });
    await fsp.writeFile(join(top, 'secret.txt'), 'not shared');
    await fsp.symlink(top, join(share, 'way-out'));
  });

  afterEach(async () => {
    await fsp.rm(top, { recursive: true, force: true });
  });

  // A host sharing the SFTP pane "p-files" at `share` and a guest with write access.
  async function writerSession(root = share) {
    const host = clientOf(alice);
    const guest = clientOf(bob);
    setPane('p-files', { kind: 'sftp', sessionId: 'f-files' });
    await shareOne(host, { paneId: 'p-files', sessionId: 'f-files', kind: 'sftp', title: 'files', root });
    await joinRoom(guest, host, host.state().session!.code);
    host.state().grant(host.state().members.find((m) => m.role === 'guest')!.connId, true);
    await until(() => guest.state().canWrite, 'write access');
    return { host, guest };
  }

  it('lets a writer list, create, rename, delete, upload and download inside the share', async () => {
    const { guest } = await writerSession();
    const rpc = (op: string, args: Record<string, unknown>) => guest.state().sftpRpc('p-files', op, args);
    expect(await rpc('mkdir', { remotePath: `${share}/new` })).toEqual({ ok: true });
    expect(await rpc('createFile', { remotePath: `${share}/new/a.txt` })).toEqual({ ok: true });
    expect(await rpc('move', { sourcePath: `${share}/new/a.txt`, destinationPath: `${share}/docs/b.txt` })).toEqual({ ok: true });
    const listed = (await rpc('list', { remotePath: `${share}/docs` })) as { files: Array<{ name: string }> };
    expect(listed.files.map((f) => f.name)).toEqual(['b.txt']);
    expect(await rpc('delete', { remotePath: `${share}/new`, isDir: true })).toEqual({ ok: true });

    const bytes = Buffer.from(Array.from({ length: RPC_CHUNK }, (_, i) => i % 251));
    const sent: number[] = [];
    expect(await guest.state().sftpUpload('p-files', `${share}/docs/up.bin`, bytes.toString('base64'), (done) => sent.push(done))).toEqual({ ok: true });
    expect(sent).toEqual([1, 2]);
    expect(Buffer.compare(await fsp.readFile(join(share, 'docs', 'up.bin')), bytes)).toBe(0);
    const got = [] as number[];
    const down = await guest.state().sftpDownload('p-files', `${share}/docs/up.bin`, (done, total) => got.push(done, total));
    expect(got).toEqual([1, 2, 2, 2]);
    expect(Buffer.from((down as { base64: string }).base64, 'base64').equals(bytes)).toBe(true);
    expect(await guest.state().sftpUpload('p-files', `${share}/docs/empty`, '')).toEqual({ ok: true });
    expect(await fsp.readFile(join(share, 'docs', 'empty'), 'utf8')).toBe('');
  });

  it('refuses every path outside the shared folder before any command runs', async () => {
    const { guest } = await writerSession();
    const rpc = (op: string, args: Record<string, unknown>) => guest.state().sftpRpc('p-files', op, args);
    hostFiles.calls.length = 0;
    const refusals = [
      ['readFile', { remotePath: `${share}/../secret.txt` }],
      ['readFile', { remotePath: `${share}/way-out/secret.txt` }],
      ['list', { remotePath: `/${share}` }],
      ['list', { remotePath: 'share/docs' }],
      ['list', { remotePath: `${share}/docs\0` }],
      ['list', { remotePath: top }],
      ['move', { sourcePath: `${share}/docs`, destinationPath: `${top}/docs` }],
      ['move', { sourcePath: share, destinationPath: `${share}/docs/share` }],
      ['delete', { remotePath: share, isDir: true }],
      ['writeFile', { remotePath: `${share}/way-out/planted`, content: 'x' }],
    ] as const;
    for (const [op, args] of refusals) expect([op, args, await rpc(op, args)]).toEqual([op, args, { error: 'Outside the shared folder' }]);
    expect(await guest.state().sftpDownload('p-files', `${share}/way-out/secret.txt`)).toEqual({ error: 'Outside the shared folder' });
    expect(await guest.state().sftpUpload('p-files', `${share}/way-out/planted`, 'eA==')).toEqual({ error: 'Outside the shared folder' });
    expect(hostFiles.calls).toEqual([]);
    expect(await rpc('delete', { remotePath: `${share}/docs`, isDir: 'yes' })).toEqual({ error: 'Invalid arguments' });
    expect(await rpc('exec', { command: 'id' })).toEqual({ error: 'Unsupported SFTP op: exec' });
  });

  it('answers "SFTP pane is not shared" for a terminal stream and a pane that holds another session', async () => {
    const { guest } = await writerSession();
    expect(await guest.state().sftpRpc('p-term-none', 'list', { remotePath: share })).toEqual({ error: 'SFTP pane is not shared' });
    setPane('p-files', { kind: 'sftp', sessionId: 'f-files-again' });
    expect(await guest.state().sftpRpc('p-files', 'list', { remotePath: share })).toEqual({ error: 'SFTP pane is not shared' });
  });

  it('writes nothing when a piece of an upload went missing, and answers a result too large for a frame', async () => {
    const { host } = await writerSession();
    const raw = await rawConnection(`ws://127.0.0.1:${service.port}/ws`, carol.token);
    try {
      raw.socket.send(JSON.stringify({ type: 'join', code: host.state().session!.code }));
      await until(() => host.state().members.some((m) => m.connId === raw.connId), 'the scripted guest');
      host.state().grant(raw.connId, true);
      await until(() => host.state().members.some((m) => m.connId === raw.connId && m.canWrite), 'its grant');
      await pause(200);
      const piece = (seq: number) => ({ type: 'sftp-rpc', op: 'upload', reqId: 'rpc-gap', stream: 'p-files', args: { remotePath: `${share}/gap.bin`, chunk: 'AAAA', seq, total: 3 } });
      raw.socket.send(JSON.stringify(piece(0)));
      raw.socket.send(JSON.stringify(piece(2)));
      await until(() => raw.frames.some((f) => f.reqId === 'rpc-gap'), 'the answer');
      expect(raw.frames.find((f) => f.reqId === 'rpc-gap')).toMatchObject({ error: 'Upload incomplete' });
      await expect(fsp.stat(join(share, 'gap.bin'))).rejects.toThrow();

      await Promise.all(Array.from({ length: 2500 }, (_, i) => fsp.writeFile(join(share, 'docs', `${String(i).padStart(4, '0')}-${'n'.repeat(200)}`), '')));
      raw.socket.send(JSON.stringify({ type: 'sftp-rpc', op: 'list', reqId: 'rpc-big', stream: 'p-files', args: { remotePath: `${share}/docs` } }));
      await until(() => raw.frames.some((f) => f.reqId === 'rpc-big'), 'the listing answer');
      expect(raw.frames.find((f) => f.reqId === 'rpc-big')).toMatchObject({ error: 'Result too large for the relay' });
    } finally {
      raw.socket.terminate();
    }
  });

  it('ends waiting requests with "Session ended" when the host ends the session', async () => {
    const { host, guest } = await writerSession();
    const waiting = guest.state().sftpRpc('p-files', 'list', { remotePath: share });
    guest.state().leave();
    expect(await waiting).toEqual({ error: 'Session ended' });
    expect(host.state().session).not.toBeNull();
  });
});
