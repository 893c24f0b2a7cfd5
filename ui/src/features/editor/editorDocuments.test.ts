import * as monaco from 'monaco-editor/editor/editor.api';
import { beforeEach, describe, expect, it } from 'vitest';
import { useAppStore } from '../../store/useAppStore';
import { initialAppState } from '../../model/appState';
import { newPaneState } from '../../model/paneRecords';
import { readDocument, saveDocument } from './documentIo';
import { documentKey, isDirty, isReadOnly, saveRefusal, useEditorDocuments, type EditorDocument } from './editorDocuments';
import { acquireModel, moveDocument } from './editorModels';

/** A file service whose replies the test releases one by one. */
function manualFiles() {
  const reads: Array<{ path: string; resolve: (reply: { content?: string; lossy?: boolean; error?: string }) => void }> = [];
  const writes: Array<{ path: string; content: string; resolve: (reply: { ok?: boolean; error?: string }) => void }> = [];
  return {
    reads,
    writes,
    api: {
      readFile: (_session: string, path: string) => new Promise<{ content?: string; lossy?: boolean; error?: string }>((resolve) => reads.push({ path, resolve })),
      writeFile: (_session: string, path: string, content: string) => new Promise<{ ok?: boolean; error?: string }>((resolve) => writes.push({ path, content, resolve })),
    },
  };
}

const doc = (paneId = 'p', path = '/a.txt'): EditorDocument | undefined => useEditorDocuments.getState().documents[documentKey(paneId, path)];
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const model = (paneId = 'p', path = '/a.txt') => acquireModel(monaco, paneId, path);

/** Types `text` at the end of the file as one undo step, as a view does. */
function type(text: string, paneId = 'p', path = '/a.txt') {
  const m = model(paneId, path);
  const end = m.getFullModelRange().getEndPosition();
  m.pushStackElement();
  m.pushEditOperations([], [{ range: monaco.Range.fromPositions(end), text }], () => null);
  m.pushStackElement();
}

beforeEach(() => {
  useEditorDocuments.setState({ documents: {} });
  useAppStore.setState({ ...initialAppState(), panes: { p: { ...newPaneState(), kind: 'editor', editorPath: '/a.txt' } }, tabOrder: ['p'] });
});

describe('reading documents', () => {
  it('fills value and saved text and clears the banner', async () => {
    useAppStore.getState().setPane('p', { errorMsg: 'old failure' });
    const files = manualFiles();
    const read = readDocument('p', '/a.txt', 's1', files.api);
    expect(doc()?.loading).toBe(true);
    files.reads[0].resolve({ content: 'hello' });
    await read;
    expect(doc()).toMatchObject({ value: 'hello', savedValue: 'hello', loading: false, readError: null, lossy: false });
    expect(useAppStore.getState().panes.p.errorMsg).toBeUndefined();
  });

  it('drops a reply that comes after a newer read of the same file', async () => {
    const files = manualFiles();
    const first = readDocument('p', '/a.txt', 's1', files.api);
    const second = readDocument('p', '/a.txt', 's2', files.api);
    files.reads[1].resolve({ content: 'new session' });
    files.reads[0].resolve({ content: 'stale' });
    await Promise.all([first, second]);
    expect(doc()?.value).toBe('new session');
  });

  it('drops a reply for a document that was closed meanwhile', async () => {
    const files = manualFiles();
    const read = readDocument('p', '/a.txt', 's1', files.api);
    useEditorDocuments.getState().dropWhere(() => false);
    files.reads[0].resolve({ content: 'late' });
    await read;
    expect(doc()).toBeUndefined();
  });

  it.each([
    ['too large', { error: 'File is too large to open here (30 MB, limit 25 MB). Download it instead.' }],
    ['permission denied', { error: 'Permission denied: /a.txt' }],
  ])('a failed read (%s) leaves a read-only document that is never saved', async (_name, reply) => {
    const files = manualFiles();
    const read = readDocument('p', '/a.txt', 's1', files.api);
    files.reads[0].resolve(reply);
    await read;
    expect(useAppStore.getState().panes.p.errorMsg).toBe(reply.error);
    expect(isReadOnly(doc())).toBe(true);
    // Typing into the empty stand-in changes nothing, and a save writes nothing.
    type('typed over the real file');
    expect(isDirty(doc())).toBe(false);
    useEditorDocuments.setState((s) => ({ documents: { ...s.documents, [documentKey('p', '/a.txt')]: { ...doc()!, value: 'forced', dirty: true } } }));
    expect(await saveDocument('p', '/a.txt', 's1', files.api)).toBe('refused');
    expect(files.writes).toHaveLength(0);
  });

  it('a rejected read counts as failed', async () => {
    const api = { readFile: () => Promise.reject(new Error('SFTP not connected')), writeFile: () => Promise.resolve({ ok: true }) };
    await readDocument('p', '/a.txt', 's1', api);
    expect(doc()?.readError).toContain('SFTP not connected');
  });

  it('a lossy read opens read-only', async () => {
    const files = manualFiles();
    const read = readDocument('p', '/a.txt', 's1', files.api);
    files.reads[0].resolve({ content: 'caf\uFFFD', lossy: true });
    await read;
    expect(doc()).toMatchObject({ value: 'caf\uFFFD', lossy: true });
    expect(isReadOnly(doc())).toBe(true);
    expect(saveRefusal({ ...doc()!, value: 'changed' })).toBe('not UTF-8');
  });

  it('retrying a failed read reads the file again', async () => {
    const files = manualFiles();
    const read = readDocument('p', '/a.txt', 's1', files.api);
    files.reads[0].resolve({ error: 'Failure: busy' });
    await read;
    useEditorDocuments.getState().resetRead('p', '/a.txt');
    expect(doc()).toBeUndefined();
    const again = readDocument('p', '/a.txt', 's1', files.api);
    files.reads[1].resolve({ content: 'real text' });
    await again;
    expect(doc()).toMatchObject({ value: 'real text', readError: null });
    expect(await saveDocument('p', '/a.txt', 's1', files.api)).toBe('refused');
  });
});

describe('saving documents', () => {
  async function loaded(text: string) {
    const files = manualFiles();
    const read = readDocument('p', '/a.txt', 's1', files.api);
    files.reads[0].resolve({ content: text });
    await read;
    return files;
  }

  it('refuses while loading, while saving and when clean', async () => {
    const files = manualFiles();
    void readDocument('p', '/a.txt', 's1', files.api);
    expect(await saveDocument('p', '/a.txt', 's1', files.api)).toBe('refused');
    files.reads[0].resolve({ content: 'x' });
    await flush();
    expect(await saveDocument('p', '/a.txt', 's1', files.api)).toBe('refused');
    type('y');
    const saving = saveDocument('p', '/a.txt', 's1', files.api);
    expect(await saveDocument('p', '/a.txt', 's1', files.api)).toBe('refused');
    files.writes[0].resolve({ ok: true });
    expect(await saving).toBe('saved');
    expect(files.writes.map((w) => w.content)).toEqual(['xy']);
    expect(isDirty(doc())).toBe(false);
  });

  it('keeps text typed during a slow save and leaves the document dirty', async () => {
    const files = await loaded('one');
    type(' two');
    const saving = saveDocument('p', '/a.txt', 's1', files.api);
    type(' three');
    files.writes[0].resolve({ ok: true });
    await saving;
    expect(files.writes.map((w) => w.content)).toEqual(['one two']);
    expect(model().getValue()).toBe('one two three');
    expect(doc()).toMatchObject({ savedValue: 'one two', saving: false });
    expect(isDirty(doc())).toBe(true);
    // Undoing what was typed during the save comes back to the saved text.
    model().undo();
    expect(isDirty(doc())).toBe(false);
  });

  it('an edit undone back to the saved text is clean, and redone is dirty again', async () => {
    await loaded('one');
    type(' two');
    type(' three');
    expect(isDirty(doc())).toBe(true);
    model().undo();
    expect(isDirty(doc())).toBe(true);
    model().undo();
    expect(isDirty(doc())).toBe(false);
    expect(saveRefusal(doc())).toBe('clean');
    model().redo();
    expect(isDirty(doc())).toBe(true);
  });

  it('a revert puts the saved text back into the shared model', async () => {
    await loaded('one');
    type(' two');
    useEditorDocuments.getState().revert('p', '/a.txt');
    expect(model().getValue()).toBe('one');
    expect(isDirty(doc())).toBe(false);
    type('!');
    expect(isDirty(doc())).toBe(true);
  });

  it('a failed save shows the text and stays dirty', async () => {
    const files = await loaded('one');
    type(' two');
    const saving = saveDocument('p', '/a.txt', 's1', files.api);
    files.writes[0].resolve({ error: 'Permission denied' });
    expect(await saving).toBe('failed');
    expect(useAppStore.getState().panes.p.errorMsg).toBe('Permission denied');
    expect(isDirty(doc())).toBe(true);
  });
});

describe('documents outlive their panel', () => {
  it('move with their text to another pane, and go when dropped', async () => {
    const files = manualFiles();
    const read = readDocument('p', '/a.txt', 's1', files.api);
    files.reads[0].resolve({ content: 'text' });
    await read;
    type(' unsaved');
    moveDocument('p', 'q', '/a.txt');
    expect(doc('p')).toBeUndefined();
    expect(doc('q')).toMatchObject({ savedValue: 'text', dirty: true });
    expect(model('q').getValue()).toBe('text unsaved');
    useEditorDocuments.getState().dropWhere((paneId) => paneId !== 'q');
    expect(doc('q')).toBeUndefined();
  });

  it('a document still being read is not moved but read again by its new pane', () => {
    void readDocument('p', '/a.txt', 's1', manualFiles().api);
    moveDocument('p', 'q', '/a.txt');
    expect(doc('q')).toBeUndefined();
  });
});
