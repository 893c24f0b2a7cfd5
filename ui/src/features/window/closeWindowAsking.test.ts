import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from '../../browserApiMock';
import { patchNativeApi } from '../../nativeApi';
import { useAppStore } from '../../store/useAppStore';
import { initialAppState } from '../../model/appState';
import { newPaneState } from '../../model/paneRecords';
import { documentKey, useEditorDocuments } from '../editor/editorDocuments';
import type { SaveChoice } from '../editor/saveChangesPrompt';
import { flushPromises, installFakeShellIpc } from '../../test/fakeShellIpc';
import { closeWindowAsking } from './closeWindowAsking';
import { answerWindowCloseRequests, CLOSE_REQUESTED_EVENT } from './windowCloseRequests';

let writeReply: unknown = { ok: true };
const fake = installFakeShellIpc((command) => (command === 'sftp_write_file' ? writeReply : null));

beforeAll(() => {
  installBrowserApiMock();
  patchNativeApi({ updater: null, installAiRuntime: null });
});
afterAll(() => fake.uninstall());

function loaded(value: string, savedValue: string) {
  return { value, savedValue, dirty: value !== savedValue, revision: 0, loading: false, saving: false, readError: null, lossy: false, readToken: 0, sessionId: 's' };
}

const editor = (path: string) => ({ ...newPaneState(), kind: 'editor' as const, sessionId: 's', status: 'connected' as const, editorPath: path, editorTabs: [path] });

// Two editor panes; only the second one holds unsaved text.
beforeEach(() => {
  fake.calls.length = 0;
  writeReply = { ok: true };
  useAppStore.setState({
    ...initialAppState(),
    panes: { clean: editor('/srv/a.txt'), edited: editor('/srv/b.txt') },
    tabOrder: ['clean', 'edited'],
  });
  useEditorDocuments.setState({
    documents: {
      [documentKey('clean', '/srv/a.txt')]: loaded('same', 'same'),
      [documentKey('edited', '/srv/b.txt')]: loaded('edited', 'original'),
    },
  });
});

const closed = () => fake.calls.some((c) => c.command === 'plugin:window|close');
const editedText = () => useEditorDocuments.getState().documents[documentKey('edited', '/srv/b.txt')]?.value;
const writes = () => fake.calls.filter((c) => c.command === 'sftp_write_file').length;

describe('closing the window', () => {
  it('closes without asking when nothing is unsaved', async () => {
    useEditorDocuments.getState().revert('edited', '/srv/b.txt');
    const ask = vi.fn(async (): Promise<SaveChoice> => 'cancel');
    expect(await closeWindowAsking(ask)).toBe(true);
    expect(ask).not.toHaveBeenCalled();
    expect(closed()).toBe(true);
  });

  it.each<[string, SaveChoice, unknown, boolean, string, number]>([
    ['cancel keeps the window and the text', 'cancel', { ok: true }, false, 'edited', 0],
    ['discard closes', 'discard', { ok: true }, true, 'original', 0],
    ['save writes the file, then closes', 'save', { ok: true }, true, 'edited', 1],
    ['a failed save keeps the window', 'save', { error: 'Permission denied' }, false, 'edited', 1],
  ])('%s', async (_case, choice, reply, closes, text, written) => {
    writeReply = reply;
    const ask = vi.fn(async () => choice);
    expect(await closeWindowAsking(ask)).toBe(closes);
    expect(ask.mock.calls).toEqual([['b.txt']]);
    expect(closed()).toBe(closes);
    expect(editedText()).toBe(text);
    expect(writes()).toBe(written);
  });

  it('a request while the question is open joins it instead of asking twice', async () => {
    let answer: (choice: SaveChoice) => void = () => undefined;
    const ask = vi.fn(() => new Promise<SaveChoice>((resolve) => (answer = resolve)));
    const first = closeWindowAsking(ask);
    const second = closeWindowAsking(ask);
    await flushPromises();
    answer('cancel');
    expect(await Promise.all([first, second])).toEqual([false, false]);
    expect(ask).toHaveBeenCalledTimes(1);
  });

  it("answers the shell's close request with the same question", async () => {
    const stop = answerWindowCloseRequests();
    await flushPromises();
    fake.emit(CLOSE_REQUESTED_EVENT, null);
    await flushPromises();
    const dialog = document.querySelector('[role="dialog"]');
    expect(dialog?.textContent).toContain('Save changes to b.txt?');
    document.querySelector<HTMLButtonElement>('.editor-save-prompt__button--discard')?.click();
    await flushPromises();
    expect(closed()).toBe(true);
    stop();
    expect(fake.listenerCount(CLOSE_REQUESTED_EVENT)).toBe(0);
  });
});
