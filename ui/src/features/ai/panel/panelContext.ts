// Files the user points the next message at: read from a connected pane's host over SFTP.
import { useAppStore } from '../../../store/useAppStore';
import { buildDirectoryContextBlock, buildFileContextBlock, dirnamePosix, extractReferencedPaths, trimRemoteFileContent } from '../textRules';
import { pickContextSource, pickEditorFile, type ContextSource } from '../toolTargets';
import type { InjectedContext } from '../send/sendTypes';

/** A file or directory block the user added to the next message. */
export interface ManualContextEntry {
  id: string;
  label: string;
  content: string;
}

export const NO_FILE_SOURCE = 'No connected editor/SFTP session available for reading file context.';

export const NO_DIRECTORY_SOURCE = 'No connected editor/SFTP session available for directory context.';

export const NO_EDITOR_FILE = 'No active editor file available for context.';

export const paneView = () => {
  const { panes, focusedPaneId, hosts } = useAppStore.getState();
  return { panes, focusedPaneId, hosts };
};

/** The source's session with SFTP on it: a terminal's connection gets the subsystem beside its shell. */
async function filesSession(source: ContextSource): Promise<string> {
  if (source.paneKind === 'terminal') {
    const reply = await window.api.sftp.attachToSsh(source.sessionId);
    if (reply.error !== undefined) throw new Error(reply.error);
  }
  return source.sessionId;
}

/** A file as a context entry labelled with its path; a failure throws its message. */
export async function readFileContext(path: string, preferredHostId?: string | null): Promise<ManualContextEntry> {
  const source = pickContextSource(paneView(), preferredHostId);
  if (!source) throw new Error(NO_FILE_SOURCE);
  const reply = await window.api.sftp.readFile(await filesSession(source), path);
  if (reply.error !== undefined || reply.content === undefined) throw new Error(reply.error ?? `Could not read ${path}`);
  return { id: path, label: path, content: buildFileContextBlock(path, trimRemoteFileContent(reply.content)) };
}

async function listDirectoryContext(sessionId: string, folder: string): Promise<ManualContextEntry> {
  const reply = await window.api.sftp.list(sessionId, folder);
  if (reply.error !== undefined || !reply.files) throw new Error(reply.error ?? `Could not list ${folder}`);
  const entries = reply.files.map((file) => ({ name: file.name, isDir: file.type === 'd' }));
  return { id: `dir:${folder}`, label: `Directory ${folder}`, content: buildDirectoryContextBlock(folder, entries) };
}

/** The source pane's folder as a listing entry. */
export async function readDirectoryContext(): Promise<ManualContextEntry> {
  const source = pickContextSource(paneView());
  if (!source) throw new Error(NO_DIRECTORY_SOURCE);
  const folder = source.workspacePath ?? (source.editorPath ? dirnamePosix(source.editorPath) : '/');
  return listDirectoryContext(await filesSession(source), folder);
}

/** A typed path: a file's content, or a folder's listing when the path is a folder. */
export async function readPathContext(path: string): Promise<ManualContextEntry> {
  try {
    return await readFileContext(path);
  } catch (readFailure) {
    const source = pickContextSource(paneView());
    if (!source) throw readFailure;
    // Not a readable file: a folder lists; anything else keeps the read's own error.
    return listDirectoryContext(await filesSession(source), path).catch(() => {
      throw readFailure;
    });
  }
}

/** The file of the editor before the user, read from that editor's host first. */
export async function readActiveEditorContext(): Promise<ManualContextEntry> {
  const file = pickEditorFile(paneView());
  if (!file) throw new Error(NO_EDITOR_FILE);
  return readFileContext(file.path, file.hostId);
}

/**
 * The added entries and one entry for each path the text references that is not one of them;
 * a referenced file that cannot be read is left out.
 */
export async function resolveInjectedContext(text: string, manual: readonly ManualContextEntry[], droppedFrom: ReadonlyMap<string, string>): Promise<InjectedContext> {
  const entries = [...manual];
  for (const path of extractReferencedPaths(text)) {
    if (entries.some((entry) => entry.label === path)) continue;
    const entry = await readFileContext(path, droppedFrom.get(path)).catch(() => null);
    if (entry) entries.push(entry);
  }
  return { injectedContext: entries.map((entry) => entry.content).join('\n\n'), contextLabels: entries.map((entry) => entry.label) };
}
