import type * as Monaco from 'monaco-editor';
import { documentKey, useEditorDocuments } from './editorDocuments';
import { detectLanguageFromPath, editorModelUri } from './editorPaths';
import type { MonacoApi } from './monacoSetup';

// One Monaco model per document, shared by every view of it. The model follows its document:
// typing writes the document, a read fills the model, and the model goes when the document goes.

interface Entry {
  model: Monaco.editor.ITextModel;
  /** The text the model and the document last agreed on. */
  text: string;
}

const entries = new Map<string, Entry>();

function syncFromDocuments(): void {
  const { documents } = useEditorDocuments.getState();
  for (const [key, entry] of entries) {
    const doc = documents[key];
    if (!doc) {
      entries.delete(key);
      entry.model.dispose();
    } else if (doc.value !== entry.text) {
      entry.text = doc.value;
      entry.model.setValue(doc.value);
    }
  }
}

let watching = false;

/** The model of a pane's file, made from its document on first use. */
export function acquireModel(monaco: MonacoApi, paneId: string, path: string): Monaco.editor.ITextModel {
  if (!watching) {
    watching = true;
    useEditorDocuments.subscribe(syncFromDocuments);
  }
  const key = documentKey(paneId, path);
  const known = entries.get(key);
  if (known) return known.model;
  const text = useEditorDocuments.getState().documents[key]?.value ?? '';
  const model = monaco.editor.createModel(text, detectLanguageFromPath(path), monaco.Uri.parse(editorModelUri(paneId, path)));
  const entry: Entry = { model, text };
  entries.set(key, entry);
  model.onDidChangeContent(() => {
    const value = model.getValue();
    if (value === entry.text) return;
    entry.text = value;
    useEditorDocuments.getState().setValue(paneId, path, value);
  });
  return model;
}
