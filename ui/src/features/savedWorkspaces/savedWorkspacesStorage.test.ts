import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  appendSavedWorkspace,
  readSavedWorkspaces,
  removeSavedWorkspace,
  SAVED_WORKSPACES_CHANGED_EVENT,
  SAVED_WORKSPACES_STORAGE_KEY,
  touchSavedWorkspace,
  updateSavedWorkspace,
} from './savedWorkspacesStorage';
import type { WorkspaceSnapshot } from './workspaceSnapshot';

const snapshot = (hostId = 'h1'): WorkspaceSnapshot => ({ version: 1, tabPanes: [{ hostId, kind: 'terminal' }], workspaceLayout: { type: 'leaf', slot: 0 } });
const item = (id: string, name: string, savedAt: string, lastUsedAt?: string) => ({ id, name, savedAt, ...(lastUsedAt ? { lastUsedAt } : {}), snapshot: snapshot() });
const stored = () => JSON.parse(localStorage.getItem(SAVED_WORKSPACES_STORAGE_KEY) ?? 'null');
const store = (value: unknown) => localStorage.setItem(SAVED_WORKSPACES_STORAGE_KEY, typeof value === 'string' ? value : JSON.stringify(value));

// What another version (or the account sync) may have written: an item of a kind this version
// does not know, and a valid item with a key it does not know.
const foreign = { id: 'f', name: 'Future', savedAt: '2026-01-01T00:00:00Z', snapshot: { version: 2, panes: [] } };
const extended = { ...item('x', 'Extended', '2026-01-02T00:00:00Z'), colour: 'teal' };

let changes = 0;
const countChange = () => (changes += 1);
beforeEach(() => {
  localStorage.clear();
  changes = 0;
  window.addEventListener(SAVED_WORKSPACES_CHANGED_EVENT, countChange);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => window.removeEventListener(SAVED_WORKSPACES_CHANGED_EVENT, countChange));

describe('readSavedWorkspaces', () => {
  it.each([
    ['nothing stored', null, null],
    ['an empty text', '', null],
    ['text that is not JSON', '{oops', '[savedWorkspaces] root JSON.parse failed; keeping empty list'],
    ['JSON that is not a list', '{"id":"a"}', '[savedWorkspaces] root is not an array; keeping empty list'],
  ])('reads %s as an empty list', (_, text, warning) => {
    if (text !== null) store(text);
    expect(readSavedWorkspaces()).toEqual([]);
    if (warning) expect(console.warn).toHaveBeenCalledWith(warning);
    else expect(console.warn).not.toHaveBeenCalled();
  });

  it('leaves out malformed items alone and sorts by last use, else save time', () => {
    store([item('a', 'A', '2026-01-01T00:00:00Z'), { id: 'bad' }, item('b', 'B', '2026-01-01T00:00:00Z', '2026-03-01T00:00:00Z'), item('c', 'C', '2026-02-01T00:00:00Z')]);
    expect(readSavedWorkspaces().map((w) => w.id)).toEqual(['b', 'c', 'a']);
    expect(console.warn).toHaveBeenCalledWith('[savedWorkspaces] dropped 1 malformed entries during load');
  });

  it('refuses slots of kind home and more than ten slots', () => {
    const home = { ...item('h', 'H', '2026-01-01T00:00:00Z'), snapshot: { ...snapshot(), tabPanes: [{ hostId: null, kind: 'home' }] } };
    const many = { ...item('m', 'M', '2026-01-01T00:00:00Z'), snapshot: { ...snapshot(), tabPanes: Array.from({ length: 11 }, () => ({ hostId: null, kind: 'terminal' })) } };
    const six = { ...item('six', 'Six', '2026-01-01T00:00:00Z'), snapshot: { ...snapshot(), tabPanes: Array.from({ length: 6 }, () => ({ hostId: null, kind: 'terminal' })) } };
    store([home, many, six]);
    expect(readSavedWorkspaces().map((w) => w.id)).toEqual(['six']);
  });
});

describe('writes', () => {
  it('save under a new name appends an item, and a name taken in any case asks to overwrite', () => {
    expect(appendSavedWorkspace('  prod ', snapshot('h1'))).toBe('created');
    const [first] = readSavedWorkspaces();
    expect(first).toMatchObject({ name: 'prod', snapshot: snapshot('h1') });
    expect(first.lastUsedAt).toBe(first.savedAt);
    expect(appendSavedWorkspace('Prod', snapshot('h2'))).toBe('conflict');
    expect(readSavedWorkspaces()[0].snapshot).toEqual(snapshot('h1'));
    expect(appendSavedWorkspace('Prod', snapshot('h2'), { overwrite: true })).toBe('overwritten');
    expect(readSavedWorkspaces()).toEqual([expect.objectContaining({ id: first.id, name: 'prod', snapshot: snapshot('h2') })]);
    expect(appendSavedWorkspace('   ', snapshot())).toBe('created');
    expect(readSavedWorkspaces()).toHaveLength(1);
    expect(changes).toBe(2);
  });

  it.each([
    ['save', () => appendSavedWorkspace('New', snapshot())],
    ['overwrite', () => appendSavedWorkspace('extended', snapshot('h9'), { overwrite: true })],
    ['update', () => updateSavedWorkspace('x', { name: ' Renamed ', snapshot: snapshot('h3') })],
    ['touch', () => touchSavedWorkspace('x')],
    ['remove of another item', () => removeSavedWorkspace('nothing')],
  ])('%s keeps items and keys this version does not understand', (_, write) => {
    store([foreign, extended, { junk: true }]);
    write();
    const list = stored();
    expect(list).toContainEqual(foreign);
    expect(list).toContainEqual({ junk: true });
    expect(list.find((w: { id?: string }) => w.id === 'x')).toMatchObject({ colour: 'teal' });
  });

  it('changes only the item of the given id', () => {
    store([item('a', 'A', '2026-01-01T00:00:00Z'), item('b', 'B', '2026-01-01T00:00:00Z')]);
    expect(updateSavedWorkspace('b', { name: ' Bee ', snapshot: snapshot('h2') })).toBe(true);
    const [a, b] = stored();
    expect(a).toEqual(item('a', 'A', '2026-01-01T00:00:00Z'));
    expect(b).toMatchObject({ id: 'b', name: 'Bee', snapshot: snapshot('h2') });
    expect(b.savedAt > '2026-01-01T00:00:00Z').toBe(true);
    expect(b).not.toHaveProperty('lastUsedAt');
    updateSavedWorkspace('b', { name: '   ' });
    expect(stored()[1].name).toBe('Bee');
    touchSavedWorkspace('a');
    expect(readSavedWorkspaces()[0].id).toBe('a');
    removeSavedWorkspace('a');
    expect(stored().map((w: { id: string }) => w.id)).toEqual(['b']);
  });

  it('reports a write that storage refuses, logs it and fires no change', () => {
    store([item('a', 'A', '2026-01-01T00:00:00Z')]);
    changes = 0;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(appendSavedWorkspace('New', snapshot())).toBe('failed');
    expect(appendSavedWorkspace('a', snapshot(), { overwrite: true })).toBe('failed');
    expect(updateSavedWorkspace('a', { name: 'B' })).toBe(false);
    expect(touchSavedWorkspace('a')).toBe(false);
    expect(removeSavedWorkspace('a')).toBe(false);
    expect(console.error).toHaveBeenCalledWith('[savedWorkspaces] write failed', expect.anything());
    expect(changes).toBe(0);
  });
});
