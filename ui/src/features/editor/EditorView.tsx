import { useEffect, useRef } from 'react';
import type * as Monaco from 'monaco-editor';
import { documentKey, isReadOnly, useEditorDocuments } from './editorDocuments';
import { acquireModel } from './editorModels';
import { EDITOR_OPTIONS, type MonacoApi } from './monacoSetup';
import { attachEditorEnhancements } from './textmateGrammars';

export type EditorViewName = 'primary' | 'secondary';

interface EditorViewProps {
  monaco: MonacoApi;
  paneId: string;
  path: string;
  view: EditorViewName;
  onFocusView(view: EditorViewName): void;
  onEditor(view: EditorViewName, editor: Monaco.editor.IStandaloneCodeEditor | null): void;
}

/** One Monaco editor on a file's shared model; a new file means a new editor instance. The callbacks must be stable. */
export function EditorView({ monaco, paneId, path, view, onFocusView, onEditor }: EditorViewProps) {
  const host = useRef<HTMLDivElement>(null);
  const editorRef = useRef<Monaco.editor.IStandaloneCodeEditor | null>(null);
  const readOnly = useEditorDocuments((s) => isReadOnly(s.documents[documentKey(paneId, path)]));

  useEffect(() => {
    const el = host.current;
    if (!el) return;
    void attachEditorEnhancements(monaco);
    const editor = monaco.editor.create(el, {
      ...EDITOR_OPTIONS,
      model: acquireModel(monaco, paneId, path),
      readOnly: isReadOnly(useEditorDocuments.getState().documents[documentKey(paneId, path)]),
    });
    editorRef.current = editor;
    const focused = editor.onDidFocusEditorText(() => onFocusView(view));
    onEditor(view, editor);
    onFocusView(view);
    editor.focus();
    return () => {
      focused.dispose();
      onEditor(view, null);
      editorRef.current = null;
      // The model belongs to the document and outlives this view.
      editor.dispose();
    };
  }, [monaco, paneId, path, view, onFocusView, onEditor]);

  useEffect(() => {
    editorRef.current?.updateOptions({ readOnly });
  }, [readOnly]);

  return <div ref={host} className="editor-panel__monaco" data-editor-view={view} data-editor-path={path} />;
}
