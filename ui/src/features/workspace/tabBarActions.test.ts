import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HOME_PANE_ID, homePaneInitial, newPaneState, type PaneRuntime } from '../../model/paneRecords';
import { useAppStore } from '../../store/useAppStore';
import { initialAppState } from '../../model/appState';
import { documentKey, useEditorDocuments } from '../editor/editorDocuments';
import type { SaveChoice } from '../editor/saveChangesPrompt';
import { closeAllTabs, closeWorkspaceById } from './tabBarActions';

const writes: string[] = [];
const observers: MutationObserver[] = [];
afterEach(() => {
  for (const observer of observers.splice(0)) observer.disconnect();
  document.querySelectorAll('.editor-save-prompt').forEach((prompt) => prompt.remove());
});
const disconnects: string[] = [];

const editor = (sessionId: string, path: string): PaneRuntime => ({
  ...newPaneState(),
  hostId: 'h',
  kind: 'editor',
  sessionId,
  status: 'connected',
  editorPath: path,
  editorTabs: [path],
});
const edited = (value: string) => ({ value, savedValue: 'saved', dirty: value !== 'saved', revision: 0, loading: false, saving: false, readError: null, lossy: false, readToken: 0, sessionId: 's' });

beforeEach(() => {
  writes.length = 0;
  disconnects.length = 0;
  window.api = {
    ...window.api,
    ssh: { ...window.api?.ssh, removeListeners: () => undefined, disconnect: async (id: string) => void disconnects.push(id) },
    sftp: {
      ...window.api?.sftp,
      disconnect: async (id: string) => void disconnects.push(id),
      writeFile: async (_s: string, path: string) => {
        writes.push(path);
        return { ok: true };
      },
    },
  } as typeof window.api;
  // Home and two editor panes side by side, each with an unsaved file.
  const layout = { type: 'horizontal' as const, left: { type: 'leaf' as const, paneId: 'p' }, right: { type: 'leaf' as const, paneId: 'q' } };
  useAppStore.setState({
    ...initialAppState(),
    tabOrder: [HOME_PANE_ID, 'p', 'q'],
    panes: { [HOME_PANE_ID]: { ...homePaneInitial }, p: editor('s1', '/srv/a.txt'), q: editor('s2', '/srv/b.txt') },
    workspaceLayout: layout,
    workspaceGroups: [{ id: 'g', title: null, layout }],
    activeWorkspaceId: 'g',
  });
  useEditorDocuments.setState({
    documents: { [documentKey('p', '/srv/a.txt')]: edited('a edited'), [documentKey('q', '/srv/b.txt')]: edited('b edited') },
  });
});

// Answers each "Save changes to <file>?" in turn by its button; resolves with the files asked about.
function answerPrompts(choices: SaveChoice[]): string[] {
  const asked: string[] = [];
  const observer = new MutationObserver(() => {
    const dialog = document.querySelector('.editor-save-prompt');
    if (!dialog || dialog.hasAttribute('data-answered')) return;
    dialog.setAttribute('data-answered', '');
    asked.push(dialog.textContent?.match(/Save changes to (.*)\?/)?.[1] ?? '');
    dialog.querySelector<HTMLButtonElement>(`.editor-save-prompt__button--${choices.shift()}`)?.click();
  });
  observer.observe(document.body, { childList: true });
  observers.push(observer);
  return asked;
}

const openPanes = () => Object.keys(useAppStore.getState().panes);

describe('closing several tabs at once asks about unsaved files first', () => {
  it.each<[string, SaveChoice[], string[], string[], string[]]>([
    ['save both', ['save', 'save'], ['a.txt', 'b.txt'], ['/srv/a.txt', '/srv/b.txt'], []],
    ['discard both', ['discard', 'discard'], ['a.txt', 'b.txt'], [], []],
    // A Cancel on the second file keeps every tab and session, the first one too.
    ['cancel on the second', ['discard', 'cancel'], ['a.txt', 'b.txt'], [], [HOME_PANE_ID, 'p', 'q']],
  ])('Close all tabs: %s', async (_name, choices, asked, written, left) => {
    const questions = answerPrompts(choices);
    await closeAllTabs();
    expect(questions).toEqual(asked);
    expect(writes).toEqual(written);
    if (left.length) {
      expect(openPanes()).toEqual(left);
      expect(disconnects).toEqual([]);
    } else {
      expect(useAppStore.getState().tabOrder).toEqual([]);
      expect(disconnects.sort()).toEqual(['s1', 's2']);
    }
  });

  it('closing a workspace tab stops at a Cancel before any of its panes closes', async () => {
    const questions = answerPrompts(['discard', 'cancel']);
    await closeWorkspaceById('g');
    expect(questions).toEqual(['a.txt', 'b.txt']);
    expect(openPanes()).toEqual([HOME_PANE_ID, 'p', 'q']);
    expect(disconnects).toEqual([]);
  });

  it('a clean workspace closes without a question', async () => {
    useEditorDocuments.setState({ documents: {} });
    const ask = vi.fn();
    observers.push(new MutationObserver(ask));
    observers[0].observe(document.body, { childList: true });
    await closeWorkspaceById('g');
    expect(openPanes()).toEqual([HOME_PANE_ID]);
    expect(ask).not.toHaveBeenCalled();
  });
});
