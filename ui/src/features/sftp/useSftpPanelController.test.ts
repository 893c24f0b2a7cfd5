import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pluginEvents } from '../../services/pluginEvents';
import { useAppStore } from '../../store/useAppStore';
import type { SftpListItem, SftpReply, SftpTransport } from './sftpTransport';
import { useSftpPanelController } from './useSftpPanelController';

type ListReply = { files?: SftpListItem[]; error?: string };

// A transport whose listings the test answers one by one, in any order.
function deferredTransport(id: string) {
  const pending: Array<{ path: string; resolve: (reply: ListReply) => void }> = [];
  const calls: string[][] = [];
  const record = (...args: string[]): Promise<SftpReply> => {
    calls.push(args);
    return Promise.resolve({ ok: true });
  };
  const transport: SftpTransport = {
    id,
    local: false,
    list: (path) => new Promise((resolve) => pending.push({ path, resolve })),
    mkdir: (path) => record('mkdir', path),
    createFile: (path) => record('createFile', path),
    move: (from, to) => record('move', from, to),
    delete: (path, isDir) => record('delete', path, String(isDir)),
    download: (path, name, transferId) => record('download', path, name, transferId),
    uploadFiles: () => Promise.resolve({ ok: true }),
    onProgress: () => () => undefined,
  };
  async function answer(path: string, reply: ListReply) {
    const index = pending.findIndex((p) => p.path === path);
    if (index < 0) throw new Error(`no listing of ${path} is waiting (waiting: ${pending.map((p) => p.path).join(', ')})`);
    const [call] = pending.splice(index, 1);
    await act(async () => call?.resolve(reply));
  }
  return { transport, pending, calls, answer };
}

const file = (name: string): SftpListItem => ({ name, type: '-', size: 1 });
const dir = (name: string): SftpListItem => ({ name, type: 'd', size: 0 });
const names = (items: readonly SftpListItem[]) => items.map((i) => i.name);
const PANE = 'pane-1';

function mount(transport: SftpTransport, initialPath?: string) {
  return renderHook((props: { transport: SftpTransport }) => useSftpPanelController({ paneId: PANE, sessionId: props.transport.id, transport: props.transport, initialPath }), {
    initialProps: { transport },
  });
}

describe('useSftpPanelController', () => {
  beforeEach(() => {
    useAppStore.setState({ tabOrder: [PANE] });
    useAppStore.getState().setPane(PANE, { kind: 'sftp', hostId: 'h1', sessionId: 's1', status: 'connected', workspacePath: '/srv' });
  });
  afterEach(() => {
    pluginEvents.clearPluginHandlers();
    vi.restoreAllMocks();
  });

  it('starts in the pane\'s folder, announces the listing, and keeps the folder in the pane; a throwing handler changes nothing', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const listed = vi.fn();
    pluginEvents.on('sftp:directory_listed', () => {
      throw new Error('plugin bug');
    });
    pluginEvents.on('sftp:directory_listed', listed);
    const t = deferredTransport('s1');
    const { result } = mount(t.transport);
    await t.answer('/srv', { files: [file('b'), dir('a')] });
    expect(names(result.current.items)).toEqual(['a', 'b']);
    expect(listed).toHaveBeenCalledWith({ files: result.current.items, hostId: 'h1', sessionId: 's1', path: '/srv' });

    act(() => void result.current.loadList('/srv/a'));
    await t.answer('/srv/a', { files: [] });
    expect(result.current.currentPath).toBe('/srv/a');
    expect(useAppStore.getState().panes[PANE]?.workspacePath).toBe('/srv/a');
  });

  it('shows only the newest listing whatever order the replies come in, and stays loading until it arrives', async () => {
    const t = deferredTransport('s1');
    const { result } = mount(t.transport, '/');
    await t.answer('/', { files: [dir('one'), dir('two')] });
    act(() => {
      void result.current.loadList('/one');
      void result.current.loadList('/two');
    });
    await t.answer('/two', { files: [file('from-two')] });
    await t.answer('/one', { files: [file('from-one')] });
    expect(result.current.currentPath).toBe('/two');
    expect(names(result.current.items)).toEqual(['from-two']);

    act(() => {
      void result.current.loadList('/one');
      void result.current.loadList('/two');
    });
    await t.answer('/one', { files: [file('late-one')] });
    expect(result.current.loading).toBe(true);
    await t.answer('/two', { files: [file('new-two')] });
    expect(result.current.loading).toBe(false);
    expect(names(result.current.items)).toEqual(['new-two']);
  });

  it('drops a listing of the old session that arrives after a reconnect', async () => {
    const old = deferredTransport('s1');
    const { result, rerender } = mount(old.transport, '/');
    act(() => void result.current.loadList('/slow'));
    const fresh = deferredTransport('s2');
    rerender({ transport: fresh.transport });
    await fresh.answer('/', { files: [file('new-session')] });
    await old.answer('/', { files: [file('old-start')] });
    await old.answer('/slow', { files: [file('old-slow')] });
    expect(names(result.current.items)).toEqual(['new-session']);
    expect(result.current.currentPath).toBe('/');
  });

  it('keeps the folder on a failed listing, empties the view and shows the error', async () => {
    const t = deferredTransport('s1');
    const { result } = mount(t.transport, '/srv');
    await t.answer('/srv', { files: [file('x')] });
    act(() => void result.current.loadList('/nope'));
    await t.answer('/nope', { error: 'NoSuchFile: No such file' });
    expect(result.current).toMatchObject({ currentPath: '/srv', pathDraft: '/srv', items: [], error: 'NoSuchFile: No such file' });
  });

  it('refresh updates the open folders whose listing worked and keeps the old rows of one that failed', async () => {
    const t = deferredTransport('s1');
    const { result } = mount(t.transport, '/');
    await t.answer('/', { files: [dir('a'), dir('b')] });
    for (const folder of ['/a', '/b']) {
      act(() => void result.current.toggleDirectory(folder));
      await t.answer(folder, { files: [file(`${folder.slice(1)}-old`)] });
    }
    let refreshed: Promise<void> = Promise.resolve();
    act(() => {
      refreshed = result.current.refreshCurrent();
    });
    await t.answer('/a', { files: [file('a-new')] });
    await t.answer('/b', { error: 'NoSuchFile: gone' });
    await t.answer('/', { files: [dir('a')] });
    await act(() => refreshed);
    expect(names(result.current.childLists['/a'] ?? [])).toEqual(['a-new']);
    expect(names(result.current.childLists['/b'] ?? [])).toEqual(['b-old']);
  });

  it('a failed expansion collapses the folder and shows the error', async () => {
    const t = deferredTransport('s1');
    const { result } = mount(t.transport, '/');
    await t.answer('/', { files: [dir('locked')] });
    act(() => void result.current.toggleDirectory('/locked'));
    expect(result.current.loadingChildren['/locked']).toBe(true);
    await t.answer('/locked', { error: 'PermissionDenied: Permission denied' });
    expect(result.current.expanded['/locked']).toBe(false);
    expect(result.current.error).toBe('PermissionDenied: Permission denied');
  });

  it.each([
    ['rename in a folder', '/srv/app', 'a.txt', (c: Ctl) => c.openEntryDialog('rename', { path: '/srv/app/a.txt', name: 'a.txt', isDir: false }), { name: ' b.txt ' }, ['move', '/srv/app/a.txt', '/srv/app/b.txt']],
    ['rename in the root', '/', 'a.txt', (c: Ctl) => c.openEntryDialog('rename', { path: '/a.txt', name: 'a.txt', isDir: false }), { name: 'b.txt' }, ['move', '/a.txt', '/b.txt']],
    ['create with a trailing-slash folder', '/srv', 'x', (c: Ctl) => c.openCreateDialog('', 'file'), { name: 'x', folder: '/tmp/' }, ['createFile', '/tmp/x']],
    ['create a folder in the current one', '/srv', 'x', (c: Ctl) => c.openCreateDialog(), { name: 'new' }, ['mkdir', '/srv/new']],
    ['move', '/srv', 'a', (c: Ctl) => c.openEntryDialog('move', { path: '/srv/a', name: 'a', isDir: false }), { destination: '/tmp/a' }, ['move', '/srv/a', '/tmp/a']],
    ['delete a folder', '/srv', 'd', (c: Ctl) => c.openEntryDialog('delete', { path: '/srv/d', name: 'd', isDir: true }), {}, ['delete', '/srv/d', 'true']],
  ])('%s', async (_what, folder, _name, open, fields, expectedCall) => {
    const t = deferredTransport('s1');
    const { result } = mount(t.transport, folder);
    await t.answer(folder, { files: [] });
    act(() => open(result.current));
    act(() => result.current.setDialog((d) => (d ? ({ ...d, ...fields } as typeof d) : d)));
    let submitted: Promise<void> = Promise.resolve();
    act(() => {
      submitted = result.current.submitDialog();
    });
    await waitFor(() => expect(t.pending.map((p) => p.path)).toContain(folder));
    await t.answer(folder, { files: [] });
    await act(() => submitted);
    expect(t.calls).toEqual([expectedCall]);
    expect(result.current.dialog).toBeNull();
  });
});

type Ctl = ReturnType<typeof useSftpPanelController>;
