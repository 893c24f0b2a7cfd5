// str_replace on the agent's host: a whole, current read; the edit made on the text as read; the
// write executor with that text's hash, so that a change in between is not written over.
import type { FileToolCall, FileToolContext } from './fileCards';
import { replaceInText } from './quoteMatch';
import { remoteReadState, staleReadReason } from './readState';
import { readSnapshot, sha256HexUtf8 } from './remoteFile';
import { executeWriteTool } from './writeFileTool';

export interface StrReplaceRequest extends FileToolCall {
  path: string;
  oldString: string;
  newString: string;
  replaceAll: boolean;
}

export async function executeStrReplaceTool(context: FileToolContext, request: StrReplaceRequest): Promise<string> {
  const { path } = request;
  const { sessionId } = context.session;
  const state = remoteReadState(sessionId, path);
  // Never read in full: refused before anything runs on the host.
  if (!state || state.isPartialView) return staleReadReason(state, null, 'edit') ?? '';
  const snapshot = await readSnapshot(sessionId, path, context.signal);
  const stale = staleReadReason(state, snapshot.kind === 'text' ? snapshot.mtimeMs : null, 'edit');
  if (stale) return stale;
  if (snapshot.kind !== 'text') return 'Error: File not found or unreadable.';
  const edited = replaceInText(snapshot.text, request.oldString, request.newString, request.replaceAll);
  if ('error' in edited) return edited.error;
  return executeWriteTool(context, { ...request, content: edited.text, display: `str_replace ${path}`, expectedHash: await sha256HexUtf8(snapshot.text) });
}
