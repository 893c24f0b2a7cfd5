import { describe, expect, it, vi } from 'vitest';
import { newPaneState, type PaneRuntime } from '../../model/paneRecords';
import { eventually } from '../../test/conditionBounds';

const { editors, initializeMonacoStack } = vi.hoisted(() => {
  const made: Array<{ host: HTMLElement; disposed: boolean; modelDisposed: boolean }> = [];
  const monaco = {
    editor: {
      createModel: () => ({ dispose: () => (made[made.length - 1].modelDisposed = true) }),
      create: (host: HTMLElement) => {
        const editor = { host, disposed: false, modelDisposed: false };
        made.push(editor);
        return { dispose: () => (editor.disposed = true) };
      },
    },
  };
  return { editors: made, initializeMonacoStack: vi.fn(async () => monaco) };
});

vi.mock('./monacoSetup', async (importOriginal) => ({ ...(await importOriginal<object>()), initializeMonacoStack }));
vi.mock('./EditorPanel', () => ({ default: () => null }));

// Each case gets the modules fresh (the preload happens once per page), the store with them.
async function freshPage() {
  vi.resetModules();
  editors.length = 0;
  initializeMonacoStack.mockClear();
  const { useAppStore } = await import('../../store/useAppStore');
  const { preloadEditorWithFileBrowser } = await import('./editorPreload');
  const showPanes = (kinds: PaneRuntime['kind'][]) =>
    useAppStore.setState({ panes: Object.fromEntries(kinds.map((kind, i) => [`p${i}`, { ...newPaneState(), kind }])) });
  return { preloadEditorWithFileBrowser, showPanes };
}

const frameAndTask = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

describe('the editor code preload', () => {
  it('waits for a file browser, then loads once and drops its warm-up editor', async () => {
    const { preloadEditorWithFileBrowser, showPanes } = await freshPage();
    preloadEditorWithFileBrowser();
    showPanes(['home', 'terminal']);
    await frameAndTask();
    expect(initializeMonacoStack).not.toHaveBeenCalled();

    showPanes(['home', 'sftp']);
    showPanes(['sftp', 'sftp']);
    await eventually(() => expect(editors).toHaveLength(1));
    await eventually(() => expect(editors[0]).toMatchObject({ disposed: true, modelDisposed: true }));
    expect(editors[0].host.isConnected).toBe(false);
    expect(initializeMonacoStack).toHaveBeenCalledTimes(1);
  });

  it('starts at once for a file browser shown before it, and not at all when stopped first', async () => {
    const shownFirst = await freshPage();
    shownFirst.showPanes(['sftp']);
    shownFirst.preloadEditorWithFileBrowser();
    await eventually(() => expect(initializeMonacoStack).toHaveBeenCalledTimes(1));

    const stoppedFirst = await freshPage();
    const stop = stoppedFirst.preloadEditorWithFileBrowser();
    stoppedFirst.showPanes(['sftp']);
    stop();
    await frameAndTask();
    expect(initializeMonacoStack).not.toHaveBeenCalled();
  });
});
