import type { PaneRuntime } from '../../model/paneRecords';
import { useAppStore } from '../../store/useAppStore';
import { EDITOR_OPTIONS, initializeMonacoStack, type MonacoApi } from './monacoSetup';
import { attachEditorEnhancements } from './textmateGrammars';

type Panes = Readonly<Record<string, Pick<PaneRuntime, 'kind'>>>;

/** Files open from the file browser: once one is shown, a file may open any moment. */
function showsFileBrowser(panes: Panes): boolean {
  return Object.values(panes).some((pane) => pane.kind === 'sftp');
}

const WARM_UP_TEXT = 'the text of an editor nobody sees, so that the first real one is made by warm code\n'.repeat(2000);

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/**
 * Makes, draws and drops one editor out of sight: the first editor of a page is made by cold
 * code and takes several times as long as the next one.
 */
async function warmUpEditor(monaco: MonacoApi): Promise<void> {
  const host = document.createElement('div');
  host.setAttribute('aria-hidden', 'true');
  host.style.cssText = 'position:fixed;left:-10000px;top:0;width:800px;height:600px;visibility:hidden;pointer-events:none';
  document.body.appendChild(host);
  const model = monaco.editor.createModel(WARM_UP_TEXT, 'plaintext');
  const editor = monaco.editor.create(host, { ...EDITOR_OPTIONS, model, automaticLayout: false });
  try {
    await nextFrame();
    await nextFrame();
  } finally {
    editor.dispose();
    model.dispose();
    host.remove();
  }
}

let loading: Promise<unknown> | null = null;

/**
 * Loads the editor panel's code, Monaco and the grammars once and warms Monaco up, so that the
 * first file open does not wait for them.
 */
function preloadEditorCode(): Promise<unknown> {
  if (loading) return loading;
  const monacoReady = initializeMonacoStack().then((monaco) => Promise.all([warmUpEditor(monaco), attachEditorEnhancements(monaco)]));
  loading = Promise.all([import('./EditorPanel'), monacoReady]).catch(() => {
    // An open loads it again and shows its own failure.
    loading = null;
  });
  return loading;
}

/**
 * Preloads the editor's code once a file browser is shown, after that pane's first frame: the
 * start-up and windows that never browse files stay without it. Returns the unsubscriber.
 */
export function preloadEditorWithFileBrowser(): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let frame: number | undefined;
  let unsubscribe = () => {};
  const check = (panes: Panes) => {
    if (frame !== undefined || !showsFileBrowser(panes)) return;
    unsubscribe();
    // A task queued from a frame callback runs after that frame is painted.
    frame = requestAnimationFrame(() => {
      timer = setTimeout(() => void preloadEditorCode(), 0);
    });
  };
  unsubscribe = useAppStore.subscribe((state) => check(state.panes));
  check(useAppStore.getState().panes);
  return () => {
    unsubscribe();
    if (frame !== undefined) cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}
