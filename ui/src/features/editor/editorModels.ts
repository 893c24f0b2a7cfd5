import type * as Monaco from 'monaco-editor';
import { documentKey, useEditorDocuments } from './editorDocuments';
import { detectLanguageFromPath, editorModelUri } from './editorPaths';
import type { MonacoApi } from './monacoSetup';

// One Monaco model per document, shared by every view of it. Typing stays in the model: a
// keystroke compares version ids only, so it costs the same in a 5 MB file as in a small one,
// and the whole text is read only when it is needed (a save). A read or a revert fills the
// model, and the model goes when the document goes.

/** A version id no model reaches: its text never was the saved one. */
const NEVER_SAVED = -1;

interface Entry {
  model: Monaco.editor.ITextModel;
  /** The document revision the model last took its text from. */
  revision: number;
  /** The model's version id while it holds the saved text (undo back to it counts). */
  savedVersion: number;
  /** Set while the store fills the model, whose change is then no edit. */
  filling: boolean;
}

const entries = new Map<string, Entry>();

function fill(entry: Entry, text: string, dirty: boolean): void {
  entry.filling = true;
  entry.model.setValue(text);
  entry.filling = false;
  entry.savedVersion = dirty ? NEVER_SAVED : entry.model.getAlternativeVersionId();
}

function syncFromDocuments(): void {
  const { documents } = useEditorDocuments.getState();
  for (const [key, entry] of entries) {
    const doc = documents[key];
    if (!doc) {
      entries.delete(key);
      entry.model.dispose();
    } else if (doc.revision !== entry.revision) {
      entry.revision = doc.revision;
      fill(entry, doc.value, doc.dirty);
    }
  }
}

let watching = false;

/** The model of a pane's file, made from its document on first use. */
export function acquireModel(monaco: Pick<MonacoApi, 'editor' | 'Uri'>, paneId: string, path: string): Monaco.editor.ITextModel {
  if (!watching) {
    watching = true;
    useEditorDocuments.subscribe(syncFromDocuments);
  }
  const key = documentKey(paneId, path);
  const known = entries.get(key);
  if (known) return known.model;
  const doc = useEditorDocuments.getState().documents[key];
  const model = monaco.editor.createModel(doc?.value ?? '', detectLanguageFromPath(path), monaco.Uri.parse(editorModelUri(paneId, path)));
  const entry: Entry = { model, revision: doc?.revision ?? 0, savedVersion: doc?.dirty ? NEVER_SAVED : model.getAlternativeVersionId(), filling: false };
  entries.set(key, entry);
  model.onDidChangeContent(() => {
    if (entry.filling) return;
    useEditorDocuments.getState().setDirty(paneId, path, model.getAlternativeVersionId() !== entry.savedVersion);
  });
  return model;
}

/** The text of a document as it is now, and the model version it is (null without a model). */
export interface TextSnapshot {
  text: string;
  version: number | null;
}

export function snapshotText(paneId: string, path: string): TextSnapshot | null {
  const key = documentKey(paneId, path);
  const model = entries.get(key)?.model;
  if (model) return { text: model.getValue(), version: model.getAlternativeVersionId() };
  const doc = useEditorDocuments.getState().documents[key];
  return doc ? { text: doc.value, version: null } : null;
}

/** Ends a save of `snapshot`: the document stays dirty when it was edited since. */
export function markSaved(paneId: string, path: string, snapshot: TextSnapshot): void {
  const entry = entries.get(documentKey(paneId, path));
  if (entry && snapshot.version !== null) entry.savedVersion = snapshot.version;
  const dirty = !!entry && entry.model.getAlternativeVersionId() !== entry.savedVersion;
  useEditorDocuments.getState().setSaved(paneId, path, snapshot.text, dirty);
}

/** Hands a document to another pane with the text its model holds. */
export function moveDocument(fromPaneId: string, toPaneId: string, path: string): void {
  const snapshot = snapshotText(fromPaneId, path);
  if (snapshot) useEditorDocuments.getState().moveDocument(fromPaneId, toPaneId, path, snapshot.text);
}
