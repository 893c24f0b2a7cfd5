import { useCallback, useEffect, useRef, useState } from 'react';
import type * as Monaco from 'monaco-editor';
import { useShallow } from 'zustand/react/shallow';
import type { PaneBodyProps } from '../../types/regions';
import { useAppStore } from '../../store/useAppStore';
import { watchClosedDocuments } from './dirtyClose';
import { readDocument, saveDocument } from './documentIo';
import { documentKey, isDirty, isLoaded, needsRead, useEditorDocuments } from './editorDocuments';
import { EditorFileIcon } from './EditorHeaderShared';
import { basename } from './editorPaths';
import { EditorProblems } from './EditorProblems';
import { EDITOR_SAVE_EVENT_PREFIX, isSaveShortcut } from './editorSave';
import { EditorView, type EditorViewName } from './EditorView';
import { initializeMonacoStack, type MonacoApi } from './monacoSetup';
import type { ProblemItem } from './problems';
import { closeEditorSplitInPane } from './editorCommands';

/** Reads each visible file that has no document yet (or one being read over an older session). */
function useDocumentLoading(paneId: string, sessionId: string | null, paths: ReadonlyArray<string | null | undefined>): void {
  const key = paths.join('\n');
  useEffect(() => {
    if (!sessionId) return;
    for (const path of new Set(key.split('\n').filter((p) => p !== ''))) {
      if (needsRead(useEditorDocuments.getState().documents[documentKey(paneId, path)], sessionId)) {
        void readDocument(paneId, path, sessionId);
      }
    }
  }, [paneId, sessionId, key]);
}

function ReadBanner({ paneId, path, sessionId }: { paneId: string; path: string; sessionId: string | null }) {
  const state = useEditorDocuments(
    useShallow((s) => {
      const doc = s.documents[documentKey(paneId, path)];
      return { failed: !!doc?.readError, lossy: !!doc?.lossy };
    }),
  );
  if (state.failed) {
    return (
      <div className="editor-panel__banner editor-panel__banner--error" role="status">
        <span>{basename(path)} could not be read, so it is read-only and will not be saved.</span>
        <button
          type="button"
          className="editor-panel__banner-action"
          onClick={() => {
            useEditorDocuments.getState().resetRead(paneId, path);
            if (sessionId) void readDocument(paneId, path, sessionId);
          }}
        >
          Retry
        </button>
      </div>
    );
  }
  if (state.lossy) {
    return (
      <div className="editor-panel__banner editor-panel__banner--warning" role="status">
        {basename(path)} is not valid UTF-8 text. It is open read-only: saving the decoded text would change the file.
      </div>
    );
  }
  return null;
}

/** The remote-file editor of an editor pane: one or two views, read and saved over the pane's SFTP session. */
export default function EditorPanel({ paneId, sessionId }: PaneBodyProps) {
  const { primary, secondary, direction } = useAppStore(
    useShallow((s) => ({
      primary: s.panes[paneId]?.editorPath ?? null,
      secondary: s.panes[paneId]?.editorSecondaryPath ?? null,
      direction: s.panes[paneId]?.editorSplitDirection ?? null,
    })),
  );
  const [monaco, setMonaco] = useState<MonacoApi | null>(null);
  const [focusedView, setFocusedView] = useState<EditorViewName>('primary');
  const editors = useRef<Partial<Record<EditorViewName, Monaco.editor.IStandaloneCodeEditor>>>({});
  const split = !!secondary && !!direction;
  const focusedPath = focusedView === 'secondary' && split ? secondary : primary;
  // A view waits for its file's text: filling a shown model costs far more than making it with the text.
  const primaryLoaded = useEditorDocuments((s) => !!primary && isLoaded(s.documents[documentKey(paneId, primary)]));
  const secondaryLoaded = useEditorDocuments((s) => !!secondary && isLoaded(s.documents[documentKey(paneId, secondary)]));

  useEffect(() => {
    watchClosedDocuments();
    let live = true;
    void initializeMonacoStack().then((api) => live && setMonaco(api));
    return () => {
      live = false;
    };
  }, []);

  useDocumentLoading(paneId, sessionId, [primary, split ? secondary : null]);

  const saveFocused = useCallback(() => {
    if (focusedPath && sessionId) void saveDocument(paneId, focusedPath, sessionId);
  }, [paneId, focusedPath, sessionId]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isSaveShortcut(event)) return;
      const active = document.activeElement;
      if (!(active instanceof Element) || !active.closest('.editor-panel')) return;
      event.preventDefault();
      if (focusedPath && isDirty(useEditorDocuments.getState().documents[documentKey(paneId, focusedPath)])) saveFocused();
    };
    const eventName = `${EDITOR_SAVE_EVENT_PREFIX}${paneId}`;
    window.addEventListener('keydown', onKey, true);
    window.addEventListener(eventName, saveFocused);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener(eventName, saveFocused);
    };
  }, [paneId, focusedPath, saveFocused]);

  const onEditor = useCallback((view: EditorViewName, editor: Monaco.editor.IStandaloneCodeEditor | null) => {
    if (editor) editors.current[view] = editor;
    else delete editors.current[view];
  }, []);

  const pickProblem = useCallback(
    (item: ProblemItem) => {
      const editor = editors.current[split ? focusedView : 'primary'];
      if (!editor) return;
      editor.focus();
      editor.revealLineInCenter(item.lineNumber);
      editor.setPosition({ lineNumber: item.lineNumber, column: item.startColumn });
    },
    [focusedView, split],
  );

  if (!monaco) return <div className="editor-panel editor-panel--loading">Loading editor…</div>;

  const view = (name: EditorViewName, path: string, present: boolean) =>
    present ? (
      <EditorView key={`${name}\n${path}`} monaco={monaco} paneId={paneId} path={path} view={name} onFocusView={setFocusedView} onEditor={onEditor} />
    ) : (
      <div className="editor-panel__monaco editor-panel__monaco--waiting">Loading editor…</div>
    );

  return (
    <div className="editor-panel" data-pane-id={paneId}>
      {focusedPath && <ReadBanner paneId={paneId} path={focusedPath} sessionId={sessionId} />}
      {primary && !split && <div className="editor-panel__views">{view('primary', primary, primaryLoaded)}</div>}
      {primary && split && secondary && (
        <div className={`editor-panel__views editor-panel__views--${direction}`}>
          <div className={`editor-panel__split-view${focusedView === 'primary' ? ' is-focused' : ''}`}>
            <div className="editor-panel__split-bar">
              <EditorFileIcon path={primary} />
              <span className="editor-panel__split-name">{basename(primary)}</span>
            </div>
            {view('primary', primary, primaryLoaded)}
          </div>
          <div className={`editor-panel__split-view${focusedView === 'secondary' ? ' is-focused' : ''}`}>
            <div className="editor-panel__split-bar">
              <EditorFileIcon path={secondary} />
              <span className="editor-panel__split-name">{basename(secondary)}</span>
              <button type="button" className="editor-panel__split-close" onClick={() => closeEditorSplitInPane(paneId)}>
                Close split
              </button>
            </div>
            {view('secondary', secondary, secondaryLoaded)}
          </div>
        </div>
      )}
      {focusedPath && <EditorProblems monaco={monaco} paneId={paneId} path={focusedPath} onPick={pickProblem} />}
    </div>
  );
}
