import { useAppStore } from '../../store/useAppStore';
import type { SplitDropZone } from '../../model/splitLayout';
import { saveDocument } from './documentIo';
import { documentKey, isDirty, useEditorDocuments } from './editorDocuments';
import { moveDocument } from './editorModels';
import { basename } from './editorPaths';
import { editorTabsOf } from './editorTabActions';
import { askSaveChanges, type SaveChoice } from './saveChangesPrompt';
import { closeEditorTab, splitEditorTabToTargetPane } from './editorCommands';

type Ask = (fileName: string) => Promise<SaveChoice>;

/**
 * Asks about each unsaved file of the pane among `paths` before they are closed or moved: Save
 * writes it (a failed save keeps everything open), Discard puts the saved text back, Cancel stops.
 * True when the caller may go on.
 */
export async function settleUnsavedFiles(paneId: string, paths: readonly string[], ask: Ask = askSaveChanges): Promise<boolean> {
  for (const path of paths) {
    const doc = useEditorDocuments.getState().documents[documentKey(paneId, path)];
    if (!isDirty(doc)) continue;
    const choice = await ask(basename(path));
    if (choice === 'cancel') return false;
    if (choice === 'discard') {
      useEditorDocuments.getState().revert(paneId, path);
      continue;
    }
    const sessionId = useAppStore.getState().panes[paneId]?.sessionId;
    if (!sessionId || (await saveDocument(paneId, path, sessionId)) !== 'saved') return false;
  }
  return true;
}

/** Closes one file tab, asking first when it has unsaved text. */
export async function closeEditorTabAsking(paneId: string, path: string, ask?: Ask): Promise<void> {
  if (await settleUnsavedFiles(paneId, [path], ask)) closeEditorTab(paneId, path);
}

/**
 * Whether the panes may close, asked before any of them does: each editor pane asks about each of
 * its unsaved files, and a Cancel (or a failed save) keeps them all.
 */
export async function mayClosePanes(paneIds: readonly string[], ask?: Ask): Promise<boolean> {
  for (const paneId of paneIds) {
    const pane = useAppStore.getState().panes[paneId];
    if (pane?.kind === 'editor' && !(await settleUnsavedFiles(paneId, editorTabsOf(pane), ask))) return false;
  }
  return true;
}

/** Moves a file tab into a new pane of the split, asking first about unsaved text. */
export async function moveEditorTabAsking(sourceId: string, path: string, targetId: string, zone: SplitDropZone, ask?: Ask): Promise<string | null> {
  if (!(await settleUnsavedFiles(sourceId, [path], ask))) return null;
  const newPaneId = splitEditorTabToTargetPane(sourceId, path, targetId, zone);
  if (newPaneId) moveDocument(sourceId, newPaneId, path);
  return newPaneId;
}

/** Drops the documents whose pane is gone or no longer shows the file. */
export function dropClosedDocuments(): void {
  const { panes } = useAppStore.getState();
  useEditorDocuments.getState().dropWhere((paneId, path) => {
    const pane = panes[paneId];
    if (!pane || pane.kind !== 'editor') return false;
    return editorTabsOf(pane).includes(path) || pane.editorSecondaryPath === path;
  });
}

let watching = false;

/** Keeps the documents in step with the open tabs and panes, once per page. */
export function watchClosedDocuments(): void {
  if (watching) return;
  watching = true;
  // On the next microtask: a move of a tab hands its document to the new pane right after the
  // store changed, and the document must not be dropped before that.
  useAppStore.subscribe((s, before) => {
    if (s.panes !== before.panes) queueMicrotask(dropClosedDocuments);
  });
}
