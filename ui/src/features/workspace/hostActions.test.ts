import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from '../../browserApiMock';
import * as dialogs from '../../lib/appDialogs';
import { LOCALHOST_HOST_ID } from '../../model/localHost';
import { HOME_PANE_ID, newPaneState } from '../../model/paneRecords';
import { useAppStore } from '../../store/useAppStore';
import { initialAppState } from '../../model/appState';
import type { Host } from '../../types/records';
import { deleteHost, hostsUnsavableMessage, loadHosts, saveHost } from './hostActions';
import { createDefaultLocalhostHost, mergeLocalhostIntoHosts } from './localHost';

const web: Host = { id: 'h1', name: 'web', hostname: 'web.lan', port: 22, username: 'ops', authType: 'password' };

beforeAll(() => installBrowserApiMock());

beforeEach(() => {
  useAppStore.setState(initialAppState());
  vi.spyOn(window.api.hosts, 'save').mockResolvedValue(null);
  vi.spyOn(window.api.creds, 'set').mockResolvedValue(null);
  vi.spyOn(window.api.util, 'localUsername').mockResolvedValue(' alice ');
});

afterEach(() => vi.restoreAllMocks());

describe('mergeLocalhostIntoHosts', () => {
  // New tabs and the Home screen's terminal open the built-in host by its id, so a user's own
  // host on this machine (SSH to 127.0.0.1, another local shell) never stands in for it.
  it.each([
    ['a list without a local host gets it first', [web], true],
    ['a user host named LOCALHOST still gets it', [{ ...web, hostname: 'LOCALHOST' }], true],
    ['a user host at 127.0.0.1 on another port still gets it', [{ ...web, hostname: '127.0.0.1', port: 2222 }], true],
    ['a user local shell at 127.0.0.1 still gets it', [{ ...web, hostname: '127.0.0.1', authType: 'local' as const }], true],
    ['a stored built-in host, renamed and not first, stays alone', [web, { ...createDefaultLocalhostHost(), name: 'Mine' }], false],
  ])('%s', (_case, hosts, changed) => {
    const merged = mergeLocalhostIntoHosts(hosts);
    expect(merged.changed).toBe(changed);
    expect(merged.hosts).toEqual(changed ? [createDefaultLocalhostHost(), ...hosts] : hosts);
  });
});

describe('loadHosts', () => {
  it('merges the built-in host, fills the local user name and writes the list back', async () => {
    vi.spyOn(window.api.hosts, 'load').mockResolvedValue([web]);
    await loadHosts();
    const expected = [{ ...createDefaultLocalhostHost(), username: 'alice' }, web];
    expect(useAppStore.getState().hosts).toEqual(expected);
    expect(window.api.hosts.save).toHaveBeenCalledWith(expected);
  });

  it('a list that needs nothing is not written', async () => {
    vi.spyOn(window.api.hosts, 'load').mockResolvedValue([{ ...createDefaultLocalhostHost(), username: 'bob' }]);
    await loadHosts();
    expect(window.api.hosts.save).not.toHaveBeenCalled();
  });

  it('an edit made while the list is still being read waits for it and keeps the stored hosts', async () => {
    const db: Host = { ...web, id: 'h2', name: 'db', hostname: 'db.lan' };
    let answer: (hosts: Host[]) => void = () => undefined;
    vi.spyOn(window.api.hosts, 'load').mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const loading = loadHosts();
    const saving = saveHost(db, { password: 'pw' }, null);
    await Promise.resolve();
    expect(window.api.hosts.save).not.toHaveBeenCalled();
    answer([web]);
    await Promise.all([loading, saving]);
    const expected = [{ ...createDefaultLocalhostHost(), username: 'alice' }, web, db];
    expect(useAppStore.getState().hosts).toEqual(expected);
    expect(window.api.hosts.save).toHaveBeenLastCalledWith(expected);
    expect(vi.mocked(window.api.hosts.save).mock.calls.every(([list]) => list.some((h) => h.id === 'h1'))).toBe(true);
  });

  it('a list that cannot be read is never saved over, and the editor says why', async () => {
    vi.spyOn(window.api.hosts, 'load').mockRejectedValue('parse hosts.json: EOF while parsing a value at line 1 column 0');
    await loadHosts();
    expect(useAppStore.getState().hosts.map((h) => h.id)).toEqual([LOCALHOST_HOST_ID]);
    const refused = await saveHost(web, { password: 'pw' }, null);
    expect(refused).toBe(hostsUnsavableMessage('parse hosts.json: EOF while parsing a value at line 1 column 0'));
    const alert = vi.spyOn(dialogs, 'appAlert').mockResolvedValue();
    await deleteHost(LOCALHOST_HOST_ID);
    expect(alert).toHaveBeenCalled();
    expect(window.api.hosts.save).not.toHaveBeenCalled();
    expect(window.api.creds.set).not.toHaveBeenCalled();
  });
});

describe('saving and deleting', () => {
  beforeEach(async () => {
    vi.spyOn(window.api.hosts, 'load').mockResolvedValue([]);
    await loadHosts();
    vi.mocked(window.api.hosts.save).mockClear();
  });

  it('stores the credentials, appends a new host and replaces an edited one in place', async () => {
    expect(await saveHost(web, {}, null)).toBeNull();
    expect(window.api.creds.set).toHaveBeenCalledWith('h1', {});
    await saveHost({ ...web, name: 'web2' }, { password: 'pw' }, web);
    expect(useAppStore.getState().hosts.map((h) => h.name)).toEqual(['Localhost', 'web2']);
    expect(window.api.hosts.save).toHaveBeenLastCalledWith(useAppStore.getState().hosts);
  });

  it('deleting closes both sessions of the host first and clears its stored credentials', async () => {
    await saveHost(web, { password: 'pw' }, null);
    useAppStore.setState({
      tabOrder: [HOME_PANE_ID, 'a', 'b'],
      panes: {
        ...useAppStore.getState().panes,
        a: { ...newPaneState(), hostId: 'h1', sessionId: 's1', status: 'connected' },
        b: { ...newPaneState(), hostId: 'h1', kind: 'sftp', sessionId: 's2', status: 'connected' },
      },
    });
    vi.spyOn(dialogs, 'appConfirm').mockResolvedValue(true);
    const order: string[] = [];
    vi.spyOn(window.api.ssh, 'disconnect').mockImplementation(async (id) => (order.push(`ssh ${id}`), true));
    vi.spyOn(window.api.sftp, 'disconnect').mockImplementation(async (id) => (order.push(`sftp ${id}`), true));
    vi.mocked(window.api.hosts.save).mockImplementation(async () => (order.push('save'), null));
    vi.mocked(window.api.creds.set).mockImplementation(async (id, cred) => (order.push(`creds ${id} ${JSON.stringify(cred)}`), null));
    await deleteHost('h1');
    expect(dialogs.appConfirm).toHaveBeenCalledWith('Delete this host?', { danger: true, okLabel: 'Delete' });
    expect(order).toEqual(['ssh s1', 'sftp s2', 'save', 'creds h1 {}']);
    expect(useAppStore.getState().hosts.map((h) => h.id)).toEqual([LOCALHOST_HOST_ID]);
    expect(useAppStore.getState().panes.a).toMatchObject({ status: 'idle', sessionId: null });
  });
});
