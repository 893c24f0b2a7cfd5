import { pushToast, requestConfirm } from '../../lib/uiFeedback';
import { applyChange, useAppStore } from '../../store/useAppStore';
import { mayClosePanes } from '../editor';
import { disconnectPaneSession } from '../../services/paneConnection';
import { appendWorkspace, restoreWorkspace } from './workspaceLoad';
import { touchSavedWorkspace, type SavedWorkspaceItem } from './savedWorkspacesStorage';
import { deserializeWorkspaceSnapshot } from './workspaceSnapshot';

export const WORKSPACE_DOES_NOT_FIT_MESSAGE = 'Maximum 4 panes reached.';

/** The body of the replace question: how many live sessions the replacement closes. */
export function replaceConfirmBody(sessions: number): string {
  if (sessions === 0) return `${WORKSPACE_DOES_NOT_FIT_MESSAGE} The current layout will be replaced.`;
  return `${WORKSPACE_DOES_NOT_FIT_MESSAGE} ${sessions} active session${sessions === 1 ? '' : 's'} will be closed.`;
}

/** Why the snapshot cannot be loaded, or null when it can. */
function loadError(item: SavedWorkspaceItem): string | null {
  try {
    deserializeWorkspaceSnapshot(item.snapshot);
    return null;
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
}

async function closeEverySession(): Promise<void> {
  const { panes, setPane } = useAppStore.getState();
  await Promise.all(
    Object.entries(panes)
      .filter(([, pane]) => pane.sessionId)
      .map(([paneId, pane]) => disconnectPaneSession(paneId, pane, setPane).catch(() => undefined)),
  );
}

/** Adds the snapshot as a new workspace tab; false when it is invalid or does not fit. */
function appendWorkspaceFromSnapshot(snapshot: unknown, title: string | null): boolean {
  return applyChange(appendWorkspace(useAppStore.getState(), snapshot, title));
}

/**
 * Opens a saved workspace beside the open tabs; when it does not fit, offers to replace the
 * whole layout. A snapshot that cannot be loaded is refused before any session is closed.
 */
export async function loadSavedWorkspace(item: SavedWorkspaceItem): Promise<void> {
  const name = item.name.trim();
  if (appendWorkspaceFromSnapshot(item.snapshot, name || null)) {
    touchSavedWorkspace(item.id);
    pushToast(`Loaded "${name}".`, { tone: 'success' });
    return;
  }
  const invalid = loadError(item);
  if (invalid) {
    pushToast(`"${name}" cannot be opened: ${invalid}`, { tone: 'error' });
    return;
  }
  const sessions = Object.values(useAppStore.getState().panes).filter((pane) => pane.sessionId).length;
  const confirmed = await requestConfirm({
    title: 'Replace current layout?',
    body: replaceConfirmBody(sessions),
    confirmLabel: 'Replace',
    cancelLabel: 'Cancel',
    destructive: true,
  });
  if (!confirmed || !(await mayClosePanes(Object.keys(useAppStore.getState().panes)))) return;
  await closeEverySession();
  applyChange(restoreWorkspace(item.snapshot));
  touchSavedWorkspace(item.id);
  pushToast(`Restored "${name}".`, { tone: 'success' });
}

/** The new-tab picker's choice of a saved workspace: true when it was opened. */
export function createWorkspaceTab(item: SavedWorkspaceItem): boolean {
  if (!appendWorkspaceFromSnapshot(item.snapshot, item.name.trim() || null)) {
    pushToast(WORKSPACE_DOES_NOT_FIT_MESSAGE, { tone: 'warning' });
    return false;
  }
  touchSavedWorkspace(item.id);
  return true;
}
