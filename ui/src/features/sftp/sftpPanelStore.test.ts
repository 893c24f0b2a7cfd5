// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { deferredTransport, dir, file, names } from './deferredTransport';
import { NO_DROPPED_FILES } from './droppedFiles';
import { unsubmittedDraft } from './sftpPanelRules';
import { createSftpPanelStore, type SftpPanelHost, type SftpPanelState } from './sftpPanelStore';
import type { SftpTransport } from './sftpTransport';
import { eventually } from '../../test/conditionBounds';

function started(transport: SftpTransport, startFolder: string, host: Partial<SftpPanelHost> = {}) {
  const store = createSftpPanelStore({ folderListed: () => undefined, openFile: () => undefined, desktopPaths: async (files) => [...files], ...host });
  store.getState().start({ paneId: 'p', hostId: 'h1', transport, startFolder });
  return store;
}

// Lets a waiting listing get asked for: the store asks from within a microtask chain.
async function waitingFor(t: ReturnType<typeof deferredTransport>, path: string) {
  await eventually(() => expect(t.pending.map((p) => p.path)).toContain(path));
}

describe('the file browser store', () => {
  it('lists the start folder and tells the app, the typed folder trimmed', async () => {
    const listed = vi.fn();
    const t = deferredTransport('s1');
    const store = started(t.transport, ' /srv ', { folderListed: listed });
    expect(store.getState()).toMatchObject({ loadingPath: '/srv', pathDraft: '/srv' });
    await t.answer('/srv', { files: [file('b'), dir('a')] });
    expect(names(store.getState().items)).toEqual(['a', 'b']);
    expect(store.getState()).toMatchObject({ currentPath: '/srv', selectedPath: '/srv', loadingPath: null });
    expect(listed).toHaveBeenCalledWith(expect.objectContaining({ paneId: 'p', hostId: 'h1' }), '/srv', store.getState().items);
  });

  it('shows only the newest listing whatever order the replies come in, and stays loading until it arrives', async () => {
    const t = deferredTransport('s1');
    const store = started(t.transport, '/');
    await t.answer('/', { files: [dir('one'), dir('two')] });
    void store.getState().loadList('/one');
    void store.getState().loadList('/two');
    await t.answer('/two', { files: [file('from-two')] });
    await t.answer('/one', { files: [file('from-one')] });
    expect(store.getState().currentPath).toBe('/two');
    expect(names(store.getState().items)).toEqual(['from-two']);

    void store.getState().loadList('/one');
    void store.getState().loadList('/two');
    await t.answer('/one', { files: [file('late-one')] });
    expect(store.getState().loadingPath).toBe('/two');
    await t.answer('/two', { files: [file('new-two')] });
    expect(store.getState().loadingPath).toBeNull();
    expect(names(store.getState().items)).toEqual(['new-two']);
  });

  it('lists a folder typed with a trailing slash without it, and keeps it so', async () => {
    const listed = vi.fn();
    const t = deferredTransport('s1');
    const store = started(t.transport, '/', { folderListed: listed });
    await t.answer('/', { files: [dir('srv')] });
    store.getState().setPathDraft('/srv/app/');
    void store.getState().loadList(store.getState().pathDraft);
    expect(store.getState().pathDraft).toBe('/srv/app');
    await t.answer('/srv/app', { files: [file('a')] });
    expect(store.getState()).toMatchObject({ currentPath: '/srv/app', pathDraft: '/srv/app' });
    expect(listed).toHaveBeenLastCalledWith(expect.anything(), '/srv/app', expect.anything());
  });

  it('starts over on a new session with the typed, unsubmitted path still in the field', async () => {
    const old = deferredTransport('s1');
    const store = started(old.transport, '/srv');
    await old.answer('/srv', { files: [dir('a')] });
    store.getState().setPathDraft('/srv/half-typ');
    const typed = unsubmittedDraft(store.getState());
    expect(typed).toBe('/srv/half-typ');
    const fresh = deferredTransport('s2');
    store.getState().start({ paneId: 'p', hostId: 'h1', transport: fresh.transport, startFolder: '/srv', typedPath: typed });
    await fresh.answer('/srv', { files: [dir('a')] });
    expect(store.getState()).toMatchObject({ currentPath: '/srv', pathDraft: '/srv/half-typ' });
  });

  it.each<[string, { pathDraft: string; currentPath: string; loadingPath: string | null }, string | null]>([
    ['the listed folder', { pathDraft: '/srv', currentPath: '/srv', loadingPath: null }, null],
    ['the folder being listed', { pathDraft: '/srv/a', currentPath: '/srv', loadingPath: '/srv/a' }, null],
    ['a typed path', { pathDraft: '/srv/b', currentPath: '/srv', loadingPath: null }, '/srv/b'],
    ['a path typed while another lists', { pathDraft: '/srv/c', currentPath: '/srv', loadingPath: '/srv/a' }, '/srv/c'],
  ])('the field holding %s is kept as %j', (_name, state, expected) => expect(unsubmittedDraft(state)).toBe(expected));

  it('drops the listings of the old session after it started over on a new one, the tree and transfers with them', async () => {
    const old = deferredTransport('s1');
    const store = started(old.transport, '/');
    await old.answer('/', { files: [dir('a')] });
    void store.getState().toggleDirectory('/a');
    void store.getState().loadList('/slow');
    const fresh = deferredTransport('s2');
    store.getState().start({ paneId: 'p', hostId: 'h1', transport: fresh.transport, startFolder: '/' });
    expect(store.getState()).toMatchObject({ expanded: {}, childLists: {}, loadingChildren: {}, transfers: {} });
    await fresh.answer('/', { files: [file('new-session')] });
    await old.answer('/a', { files: [file('old-child')] });
    await old.answer('/slow', { files: [file('old-slow')] });
    expect(names(store.getState().items)).toEqual(['new-session']);
    expect(store.getState()).toMatchObject({ currentPath: '/', childLists: {} });
  });

  it('keeps the folder on a failed listing, empties the view and shows the error', async () => {
    const t = deferredTransport('s1');
    const store = started(t.transport, '/srv');
    await t.answer('/srv', { files: [file('x')] });
    void store.getState().loadList('/nope');
    await t.answer('/nope', { error: 'NoSuchFile: No such file' });
    expect(store.getState()).toMatchObject({ currentPath: '/srv', pathDraft: '/srv', items: [], listedPath: null, error: 'NoSuchFile: No such file' });
  });

  it('refresh updates the open folders whose listing worked and keeps the old rows of one that failed', async () => {
    const t = deferredTransport('s1');
    const store = started(t.transport, '/');
    await t.answer('/', { files: [dir('a'), dir('b')] });
    for (const folder of ['/a', '/b']) {
      void store.getState().toggleDirectory(folder);
      await t.answer(folder, { files: [file(`${folder.slice(1)}-old`)] });
    }
    const refreshed = store.getState().refreshCurrent();
    await t.answer('/a', { files: [file('a-new')] });
    await t.answer('/b', { error: 'NoSuchFile: gone' });
    await t.answer('/', { files: [dir('a')] });
    await refreshed;
    expect(names(store.getState().childLists['/a'] ?? [])).toEqual(['a-new']);
    expect(names(store.getState().childLists['/b'] ?? [])).toEqual(['b-old']);
  });

  it('a folder opened again is not listed again; a failed expansion collapses it and shows the error', async () => {
    const t = deferredTransport('s1');
    const store = started(t.transport, '/');
    await t.answer('/', { files: [dir('open'), dir('locked')] });
    void store.getState().toggleDirectory('/open');
    await t.answer('/open', { files: [file('x')] });
    void store.getState().toggleDirectory('/open');
    void store.getState().toggleDirectory('/open');
    expect(t.pending).toEqual([]);
    expect(store.getState().expanded['/open']).toBe(true);
    void store.getState().toggleDirectory('/locked');
    expect(store.getState().loadingChildren['/locked']).toBe(true);
    await t.answer('/locked', { error: 'PermissionDenied: Permission denied' });
    expect(store.getState()).toMatchObject({ loadingChildren: {}, error: 'PermissionDenied: Permission denied' });
    expect(store.getState().expanded['/locked']).toBe(false);
  });

  it.each([
    ['rename in a folder', '/srv/app', (c: SftpPanelState) => c.openEntryDialog('rename', { path: '/srv/app/a.txt', name: 'a.txt', isDir: false }), { name: ' b.txt ' }, ['move', '/srv/app/a.txt', '/srv/app/b.txt']],
    ['rename in the root', '/', (c: SftpPanelState) => c.openEntryDialog('rename', { path: '/a.txt', name: 'a.txt', isDir: false }), { name: 'b.txt' }, ['move', '/a.txt', '/b.txt']],
    ['create with a trailing-slash folder', '/srv', (c: SftpPanelState) => c.openCreateDialog('', 'file'), { name: 'x', folder: '/tmp/' }, ['createFile', '/tmp/x']],
    ['create a folder in the current one', '/srv', (c: SftpPanelState) => c.openCreateDialog(), { name: 'new' }, ['mkdir', '/srv/new']],
    ['move', '/srv', (c: SftpPanelState) => c.openEntryDialog('move', { path: '/srv/a', name: 'a', isDir: false }), { destination: '/tmp/a' }, ['move', '/srv/a', '/tmp/a']],
    ['delete a folder', '/srv', (c: SftpPanelState) => c.openEntryDialog('delete', { path: '/srv/d', name: 'd', isDir: true }), {}, ['delete', '/srv/d', 'true']],
  ])('%s', async (_what, folder, open, fields, expectedCall) => {
    const t = deferredTransport('s1');
    const store = started(t.transport, folder);
    await t.answer(folder, { files: [] });
    open(store.getState());
    store.getState().setDialog((d) => (d ? ({ ...d, ...fields } as typeof d) : d));
    const submitted = store.getState().submitDialog();
    await waitingFor(t, folder);
    await t.answer(folder, { files: [] });
    await submitted;
    expect(t.calls).toEqual([expectedCall]);
    expect(store.getState().dialog).toBeNull();
  });

  it.each([
    ['a create without a name', (c: SftpPanelState) => c.openCreateDialog(), { name: '  ' }],
    ['a move without a destination', (c: SftpPanelState) => c.openEntryDialog('move', { path: '/a', name: 'a', isDir: false }), { destination: ' ' }],
  ])('does nothing for %s and keeps the dialog open', async (_what, open, fields) => {
    const t = deferredTransport('s1');
    const store = started(t.transport, '/');
    await t.answer('/', { files: [] });
    open(store.getState());
    store.getState().setDialog((d) => (d ? ({ ...d, ...fields } as typeof d) : d));
    await store.getState().submitDialog();
    expect(t.calls).toEqual([]);
    expect(store.getState().dialog).not.toBeNull();
  });

  it('a failed operation stays in its dialog with the server\'s text, and keeps the selection', async () => {
    const t = deferredTransport('s1');
    t.transport.delete = async () => ({ error: 'PermissionDenied: nope' });
    const store = started(t.transport, '/');
    await t.answer('/', { files: [] });
    const entry = { path: '/d', name: 'd', isDir: false };
    store.getState().openEntryDialog('delete', entry);
    await store.getState().submitDialog();
    expect(store.getState()).toMatchObject({ error: 'PermissionDenied: nope', selectedEntry: entry, dialog: { kind: 'delete' } });
  });

  it.each([
    ['nothing the window could give a path for', [], NO_DROPPED_FILES, false],
    ['a file', [{ name: 'a.txt', size: 1, lastModified: 0, path: '/home/u/a.txt' }], null, true],
  ])('a drop of %s', async (_what, given, error, uploaded) => {
    const t = deferredTransport('s1');
    const local = { ...t.transport, local: true };
    const upload = vi.spyOn(local, 'uploadFiles');
    const store = started(local, '/srv', { desktopPaths: async () => given });
    await t.answer('/srv', { files: [] });
    const dropped = store.getState().uploadDropped([{ name: 'a.txt', size: 1, lastModified: 0 }], '/srv/in');
    if (uploaded) {
      await waitingFor(t, '/srv');
      await t.answer('/srv', { files: [file('a.txt')] });
    }
    await dropped;
    expect(store.getState()).toMatchObject({ error, uploading: false });
    expect(upload.mock.calls.map((call) => call[1])).toEqual(uploaded ? ['/srv/in'] : []);
  });
});
