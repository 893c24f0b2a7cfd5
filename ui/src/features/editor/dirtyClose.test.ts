import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../store/useAppStore';
import { initialAppState } from '../../model/appState';
import { newPaneState } from '../../model/paneRecords';
import { closeEditorTabAsking, mayClosePanes } from './dirtyClose';
import { documentKey, useEditorDocuments } from './editorDocuments';
import { askSaveChanges, type SaveChoice } from './saveChangesPrompt';

function loaded(value: string, savedValue: string) {
  return { value, savedValue, dirty: value !== savedValue, revision: 0, loading: false, saving: false, readError: null, lossy: false, readToken: 0, sessionId: 's' };
}

const writes: Array<[string, string]> = [];
let writeReply: { ok?: boolean; error?: string } = { ok: true };

beforeEach(() => {
  writes.length = 0;
  writeReply = { ok: true };
  window.api = {
    ...window.api,
    sftp: {
      ...window.api?.sftp,
      readFile: async () => ({ content: '' }),
      writeFile: async (_s: string, path: string, content: string) => {
        writes.push([path, content]);
        return writeReply;
      },
    },
  } as typeof window.api;
  useAppStore.setState({
    ...initialAppState(),
    panes: { p: { ...newPaneState(), kind: 'editor', sessionId: 's', status: 'connected', editorPath: '/srv/a.txt', editorTabs: ['/srv/a.txt', '/srv/b.txt'] } },
    tabOrder: ['p'],
  });
  useEditorDocuments.setState({
    documents: {
      [documentKey('p', '/srv/a.txt')]: loaded('edited', 'original'),
      [documentKey('p', '/srv/b.txt')]: loaded('same', 'same'),
    },
  });
});

const tabs = () => useAppStore.getState().panes.p.editorTabs;
const docA = () => useEditorDocuments.getState().documents[documentKey('p', '/srv/a.txt')];

describe('closing unsaved files', () => {
  it.each<[SaveChoice, string[], Array<[string, string]>, string | undefined]>([
    ['save', ['/srv/b.txt'], [['/srv/a.txt', 'edited']], 'edited'],
    ['discard', ['/srv/b.txt'], [], 'original'],
    ['cancel', ['/srv/a.txt', '/srv/b.txt'], [], 'edited'],
  ])('%s on "Save changes to a.txt?"', async (choice, tabsAfter, written, text) => {
    const ask = vi.fn(async () => choice);
    await closeEditorTabAsking('p', '/srv/a.txt', ask);
    expect(ask).toHaveBeenCalledWith('a.txt');
    expect(tabs()).toEqual(tabsAfter);
    expect(writes).toEqual(written);
    expect(docA()?.value ?? text).toBe(text);
  });

  it('a clean tab closes without asking', async () => {
    const ask = vi.fn(async (): Promise<SaveChoice> => 'cancel');
    await closeEditorTabAsking('p', '/srv/b.txt', ask);
    expect(ask).not.toHaveBeenCalled();
    expect(tabs()).toEqual(['/srv/a.txt']);
  });

  it('a failed save keeps the pane open', async () => {
    writeReply = { error: 'Permission denied' };
    expect(await mayClosePanes(['p'], async () => 'save')).toBe(false);
    expect(useAppStore.getState().panes.p.errorMsg).toBe('Permission denied');
  });

  it('the prompt asks with the file name and answers by its buttons and keys', async () => {
    const answer = askSaveChanges('a.txt');
    const dialog = document.querySelector('[role="dialog"]');
    expect(dialog?.textContent).toContain('Save changes to a.txt?');
    const buttons = [...document.querySelectorAll<HTMLButtonElement>('.editor-save-prompt__button')].map((b) => b.textContent);
    expect(buttons).toEqual(['Cancel', 'Discard', 'Save']);
    document.querySelector<HTMLButtonElement>('.editor-save-prompt__button--discard')?.click();
    expect(await answer).toBe('discard');
    const escaped = askSaveChanges('b.txt');
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(await escaped).toBe('cancel');
    expect(document.querySelector('[role="dialog"]')).toBeNull();
  });
});
