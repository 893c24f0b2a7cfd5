import { create } from 'zustand';

/**
 * One open file of one editor pane. Documents live in this page-wide store keyed by pane and
 * path, not in a panel, so a split, a move of the pane or a remount keeps unsaved text.
 */
export interface EditorDocument {
  /**
   * The text as last read, saved or reverted. Typing goes to the document's model alone (see
   * editorModels), so while the document is dirty its model holds the newer text.
   */
  value: string;
  /** The text last read or saved. */
  savedValue: string;
  /** Whether the text differs from the saved one, as the model tracks it. */
  dirty: boolean;
  /** Changes whenever the store sets `value` (read, revert): the model then takes `value` again. */
  revision: number;
  loading: boolean;
  saving: boolean;
  /** Why the last read failed; a failed document is read-only and never saved. */
  readError: string | null;
  /** The read replaced invalid UTF-8: saving the text would change the file's bytes. */
  lossy: boolean;
  /** The read in flight: its reply counts only while this is still the document's token. */
  readToken: number;
  /** The session the text was read over. */
  sessionId: string | null;
}

export type ReadReply = { content?: unknown; lossy?: boolean; error?: string };

export function documentKey(paneId: string, path: string): string {
  return `${paneId}\n${path}`;
}

export function isDirty(doc: EditorDocument | undefined): boolean {
  return !!doc && doc.dirty;
}

/** Whether the document's read has finished (a failed read counts: its empty text is shown read-only). */
export function isLoaded(doc: EditorDocument | undefined): boolean {
  return !!doc && !doc.loading;
}

/** Whether the document may not be edited: still loading, its read failed, or it is not UTF-8. */
export function isReadOnly(doc: EditorDocument | undefined): boolean {
  return !doc || doc.loading || doc.readError !== null || doc.lossy;
}

/** Why a save of the document does nothing, or null when it may be written. */
export function saveRefusal(doc: EditorDocument | undefined): string | null {
  if (!doc) return 'no document';
  if (doc.loading) return 'loading';
  if (doc.readError !== null) return 'read failed';
  if (doc.lossy) return 'not UTF-8';
  if (doc.saving) return 'saving';
  if (!isDirty(doc)) return 'clean';
  return null;
}

/** Whether the document must be (re)read over `sessionId`. */
export function needsRead(doc: EditorDocument | undefined, sessionId: string): boolean {
  if (!doc) return true;
  return doc.loading && doc.sessionId !== sessionId;
}

interface DocumentsState {
  documents: Record<string, EditorDocument>;
  /** Marks the document loading and returns the token its reply must carry. */
  beginRead(paneId: string, path: string, sessionId: string): number;
  /** Applies a read reply; false when it was stale (the document moved on meanwhile). */
  applyRead(paneId: string, path: string, token: number, reply: ReadReply): boolean;
  /** Forgets a failed read so that the file is read again. */
  resetRead(paneId: string, path: string): void;
  /** Records whether the model's text differs from the saved one; refused while read-only. */
  setDirty(paneId: string, path: string, dirty: boolean): void;
  setSaving(paneId: string, path: string, saving: boolean): void;
  /** Ends a save that wrote `text`; `dirty` tells whether it was typed over meanwhile. */
  setSaved(paneId: string, path: string, text: string, dirty: boolean): void;
  /** Puts the saved text back as the current one. */
  revert(paneId: string, path: string): void;
  /** Hands a document to another pane with `value`, its text as it is now. */
  moveDocument(fromPaneId: string, toPaneId: string, path: string, value: string): void;
  /** Drops every document that `keep` refuses. */
  dropWhere(keep: (paneId: string, path: string) => boolean): void;
}

let nextToken = 1;
let nextRevision = 1;

function splitKey(key: string): [string, string] {
  const at = key.indexOf('\n');
  return [key.slice(0, at), key.slice(at + 1)];
}

export const useEditorDocuments = create<DocumentsState>()((set, get) => {
  const update = (paneId: string, path: string, change: (doc: EditorDocument) => Partial<EditorDocument> | null) =>
    set((s) => {
      const key = documentKey(paneId, path);
      const doc = s.documents[key];
      const fields = doc && change(doc);
      return fields ? { documents: { ...s.documents, [key]: { ...doc, ...fields } } } : s;
    });
  return {
    documents: {},

    beginRead: (paneId, path, sessionId) => {
      const token = nextToken++;
      const doc: EditorDocument = {
        value: '',
        savedValue: '',
        dirty: false,
        revision: nextRevision++,
        loading: true,
        saving: false,
        readError: null,
        lossy: false,
        readToken: token,
        sessionId,
      };
      set((s) => ({ documents: { ...s.documents, [documentKey(paneId, path)]: doc } }));
      return token;
    },

    applyRead: (paneId, path, token, reply) => {
      const doc = get().documents[documentKey(paneId, path)];
      if (!doc || !doc.loading || doc.readToken !== token) return false;
      if (typeof reply.error === 'string') {
        update(paneId, path, () => ({ loading: false, readError: reply.error as string, value: '', savedValue: '', dirty: false, revision: nextRevision++ }));
      } else {
        const text = typeof reply.content === 'string' ? reply.content : String(reply.content ?? '');
        update(paneId, path, () => ({
          loading: false,
          readError: null,
          lossy: reply.lossy === true,
          value: text,
          savedValue: text,
          dirty: false,
          revision: nextRevision++,
        }));
      }
      return true;
    },

    resetRead: (paneId, path) =>
      set((s) => {
        const key = documentKey(paneId, path);
        if (!s.documents[key]?.readError) return s;
        const { [key]: _dropped, ...rest } = s.documents;
        return { documents: rest };
      }),

    setDirty: (paneId, path, dirty) => update(paneId, path, (doc) => (isReadOnly(doc) || doc.dirty === dirty ? null : { dirty })),

    setSaving: (paneId, path, saving) => update(paneId, path, (doc) => (doc.saving === saving ? null : { saving })),

    setSaved: (paneId, path, text, dirty) => update(paneId, path, () => ({ saving: false, value: text, savedValue: text, dirty })),

    revert: (paneId, path) => update(paneId, path, (doc) => ({ value: doc.savedValue, dirty: false, revision: nextRevision++ })),

    moveDocument: (fromPaneId, toPaneId, path, value) =>
      set((s) => {
        const from = documentKey(fromPaneId, path);
        const doc = s.documents[from];
        if (!doc || fromPaneId === toPaneId) return s;
        const { [from]: _moved, ...rest } = s.documents;
        // A read in flight answers the old key: the new pane reads the file again.
        return { documents: doc.loading ? rest : { ...rest, [documentKey(toPaneId, path)]: { ...doc, value } } };
      }),

    dropWhere: (keep) =>
      set((s) => {
        const kept = Object.entries(s.documents).filter(([key]) => keep(...splitKey(key)));
        return kept.length === Object.keys(s.documents).length ? s : { documents: Object.fromEntries(kept) };
      }),
  };
});
