import { useAppStore } from '../../store/useAppStore';
import type { SftpApi } from '../../types/api';
import { documentKey, saveRefusal, useEditorDocuments } from './editorDocuments';
import { markSaved, snapshotText } from './editorModels';

type FileApi = Pick<SftpApi, 'readFile' | 'writeFile'>;

const fileApi = (): FileApi => window.api.sftp;

function showError(paneId: string, message: string | undefined): void {
  const pane = useAppStore.getState().panes[paneId];
  if (pane && pane.errorMsg !== message) useAppStore.getState().setPane(paneId, { errorMsg: message });
}

/** Reads a file into its document; a reply that comes after the document moved on is dropped. */
export async function readDocument(paneId: string, path: string, sessionId: string, api: FileApi = fileApi()): Promise<void> {
  const docs = useEditorDocuments.getState();
  const token = docs.beginRead(paneId, path, sessionId);
  const reply = await api.readFile(sessionId, path).catch((error: unknown) => ({ error: String(error) }));
  if (!useEditorDocuments.getState().applyRead(paneId, path, token, reply)) return;
  showError(paneId, typeof reply.error === 'string' ? reply.error : undefined);
}

export type SaveOutcome = 'saved' | 'failed' | 'refused';

/** Writes the document's current text; text typed during the save stays and keeps it dirty. */
export async function saveDocument(paneId: string, path: string, sessionId: string, api: FileApi = fileApi()): Promise<SaveOutcome> {
  const docs = useEditorDocuments.getState();
  const snapshot = saveRefusal(docs.documents[documentKey(paneId, path)]) === null ? snapshotText(paneId, path) : null;
  if (!snapshot) return 'refused';
  docs.setSaving(paneId, path, true);
  const reply = await api.writeFile(sessionId, path, snapshot.text).catch((error: unknown) => ({ error: String(error) }));
  if ('error' in reply && typeof reply.error === 'string') {
    useEditorDocuments.getState().setSaving(paneId, path, false);
    showError(paneId, reply.error);
    return 'failed';
  }
  markSaved(paneId, path, snapshot);
  showError(paneId, undefined);
  return 'saved';
}
