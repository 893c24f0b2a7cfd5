import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from '../browserApiMock';
import { HOME_PANE_ID, newPaneState, type PaneRuntime } from '../model/paneRecords';
import { useAppStore } from '../store/useAppStore';
import { useSshBackedSessions } from '../store/sshBackedSessions';
import { initialAppState } from '../model/appState';
import type { Credentials, Host } from '../types/records';
import { connectPaneToHost, disconnectPaneSession, MISSING_USERNAME_MESSAGE } from './paneConnection';
import { eventually } from '../test/conditionBounds';

/** The pane closed while its connection is under way. */
function removePane(paneId: string): void {
  useAppStore.setState((s) => {
    const { [paneId]: _closed, ...panes } = s.panes;
    return { panes, tabOrder: s.tabOrder.filter((id) => id !== paneId) };
  });
}

const host: Host = { id: 'h1', name: 'web', hostname: 'web.lan', port: 0, username: 'ops', authType: 'password', defaultPath: ' /srv ' };

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

/** The bridge calls in the order they were made. */
const calls: string[] = [];

function withPanes(panes: Record<string, Partial<PaneRuntime>>) {
  useAppStore.setState({
    tabOrder: [HOME_PANE_ID, ...Object.keys(panes)],
    panes: { ...initialAppState().panes, ...Object.fromEntries(Object.entries(panes).map(([id, p]) => [id, { ...newPaneState(), ...p }])) },
  });
}

const pane = (id: string) => useAppStore.getState().panes[id];
const connect = (id: string, h: Host = host) => connectPaneToHost(id, pane(id), h, useAppStore.getState().setPane);

beforeAll(() => installBrowserApiMock());

beforeEach(() => {
  useAppStore.setState(initialAppState());
  useSshBackedSessions.setState({ ids: new Set() });
  calls.length = 0;
  const api = window.api;
  vi.spyOn(api.creds, 'get').mockImplementation(async (id) => (calls.push(`creds_get ${id}`), { password: 'pw' }));
  vi.spyOn(api.ssh, 'connect').mockImplementation(async (o) => (calls.push(`ssh_connect ${o.sessionId}`), { ok: true }));
  vi.spyOn(api.sftp, 'connect').mockImplementation(async (o) => (calls.push(`sftp_connect ${o.sessionId}`), { ok: true }));
  vi.spyOn(api.ssh, 'disconnect').mockImplementation(async (id) => (calls.push(`ssh_disconnect ${id}`), true));
  vi.spyOn(api.sftp, 'disconnect').mockImplementation(async (id) => (calls.push(`sftp_disconnect ${id}`), true));
  vi.spyOn(api.ssh, 'removeListeners').mockImplementation((id) => void calls.push(`removeListeners ${id}`));
});

afterEach(() => vi.restoreAllMocks());

describe('connectPaneToHost', () => {
  it('reads the credentials, then connects the terminal with them and the keep-alive', async () => {
    withPanes({ p: {} });
    await connect('p');
    const { sessionId } = pane('p');
    expect(calls).toEqual(['creds_get h1', `ssh_connect ${sessionId}`]);
    expect(vi.mocked(window.api.ssh.connect).mock.calls[0][0]).toEqual({
      sessionId,
      host: 'web.lan',
      port: 22,
      username: 'ops',
      authType: 'password',
      password: 'pw',
      passphrase: undefined,
      privateKeyPath: undefined,
      keepaliveInterval: 10,
      agentForwarding: false,
    });
    expect(pane('p')).toMatchObject({ status: 'connected', workspacePath: '/srv' });
  });

  it('connects a file pane over SFTP and keeps its own working path', async () => {
    withPanes({ f: { kind: 'sftp', workspacePath: '/var/log' } });
    await connect('f');
    expect(calls[1]).toMatch(/^sftp_connect /);
    expect(pane('f')).toMatchObject({ status: 'connected', workspacePath: '/var/log' });
  });

  it.each([
    ['an error reply', async () => ({ error: 'Authentication failed' }), 'Authentication failed'],
    ['a rejected error object', async () => Promise.reject(new Error('Connection refused')), 'Connection refused'],
    ['a plain text rejection', async () => Promise.reject('invalid args `args`'), 'SSH connection failed.'],
  ])('%s leaves the pane in error without a session', async (_case, reply, message) => {
    vi.mocked(window.api.ssh.connect).mockImplementation(reply);
    withPanes({ p: {} });
    await connect('p');
    expect(pane('p')).toMatchObject({ status: 'error', sessionId: null, errorMsg: message });
  });

  it('never calls the backend for a host without a user name', async () => {
    withPanes({ p: {} });
    await connect('p', { ...host, username: '  ' });
    expect(calls).toEqual([]);
    expect(pane('p')).toMatchObject({ status: 'error', errorMsg: MISSING_USERNAME_MESSAGE });
  });

  it('starts one session only while connecting, and none for a pane that has one', async () => {
    withPanes({ p: {}, q: { sessionId: 'live', status: 'connected' } });
    await Promise.all([connect('p'), connect('p'), connect('q')]);
    expect(calls.filter((c) => c.startsWith('ssh_connect'))).toHaveLength(1);
  });

  it('a tab closed while the credentials are read leaves the store untouched', async () => {
    const creds = deferred<Credentials>();
    vi.mocked(window.api.creds.get).mockReturnValue(creds.promise);
    withPanes({ p: {} });
    const attempt = connect('p');
    removePane('p');
    const after = useAppStore.getState();
    creds.resolve({});
    await attempt;
    expect(useAppStore.getState()).toBe(after);
    expect(calls).toEqual([]);
  });

  it('disconnects the session of a connect that a newer one overtook', async () => {
    const first = deferred<{ ok: boolean }>();
    vi.mocked(window.api.ssh.connect).mockImplementationOnce(async (o) => (calls.push(`ssh_connect ${o.sessionId}`), first.promise));
    withPanes({ p: {} });
    const attempt = connect('p');
    await eventually(() => expect(calls).toHaveLength(2));
    const stale = pane('p').sessionId;
    // The user closed the session and connected again while the first login still ran.
    useAppStore.getState().setPane('p', { sessionId: null, status: 'idle' });
    await connect('p');
    const current = pane('p').sessionId;
    first.resolve({ ok: true });
    await attempt;
    expect(current).not.toBe(stale);
    expect(pane('p')).toMatchObject({ sessionId: current, status: 'connected' });
    expect(calls).toContain(`ssh_disconnect ${stale}`);
    expect(calls).not.toContain(`ssh_disconnect ${current}`);
  });

  it('disconnects the session of a pane closed while it connected', async () => {
    const login = deferred<{ ok: boolean }>();
    vi.mocked(window.api.sftp.connect).mockImplementation(async (o) => (calls.push(`sftp_connect ${o.sessionId}`), login.promise));
    withPanes({ f: { kind: 'sftp' } });
    const attempt = connect('f');
    await eventually(() => expect(calls).toHaveLength(2));
    const sessionId = pane('f').sessionId;
    removePane('f');
    login.resolve({ ok: true });
    await attempt;
    expect(calls.at(-1)).toBe(`sftp_disconnect ${sessionId}`);
  });

  it('a failing credentials read ends in an error, not in a pane stuck connecting', async () => {
    vi.mocked(window.api.creds.get).mockRejectedValue(new Error('secret store unreadable'));
    withPanes({ p: {} });
    await connect('p');
    expect(pane('p')).toMatchObject({ status: 'error', sessionId: null, errorMsg: 'secret store unreadable' });
  });
});

describe('disconnectPaneSession', () => {
  const disconnect = (id: string) => disconnectPaneSession(id, pane(id), useAppStore.getState().setPane);

  it('a terminal drops its subscribers, then its SSH session', async () => {
    withPanes({ p: { sessionId: 's1', status: 'connected' } });
    await disconnect('p');
    expect(calls).toEqual(['removeListeners s1', 'ssh_disconnect s1']);
    expect(pane('p')).toMatchObject({ status: 'idle', sessionId: null });
  });

  it('an editor sharing its SFTP session with a file pane keeps it open', async () => {
    withPanes({ e: { kind: 'editor', sessionId: 's1', status: 'connected' }, f: { kind: 'sftp', sessionId: 's1', status: 'connected' } });
    await disconnect('e');
    expect(calls).toEqual([]);
    expect(pane('e')).toMatchObject({ status: 'idle', sessionId: null });
    expect(pane('f')).toMatchObject({ status: 'connected', sessionId: 's1' });
  });

  it('a file pane switched from a terminal also ends the SSH session under it', async () => {
    withPanes({ p: {} });
    await connect('p');
    const sessionId = pane('p').sessionId;
    useAppStore.getState().setPane('p', { kind: 'sftp' });
    calls.length = 0;
    await disconnect('p');
    expect(calls).toEqual([`sftp_disconnect ${sessionId}`, `removeListeners ${sessionId}`, `ssh_disconnect ${sessionId}`]);
  });

  it('a failing disconnect still leaves the pane idle', async () => {
    vi.mocked(window.api.ssh.disconnect).mockRejectedValue(new Error('gone'));
    withPanes({ p: { sessionId: 's1', status: 'connected' } });
    await disconnect('p');
    expect(pane('p')).toMatchObject({ status: 'idle', sessionId: null });
  });
});
