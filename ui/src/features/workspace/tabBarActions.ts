import { HOME_PANE_ID } from '../../store/paneRecords';
import { useAppStore } from '../../store/useAppStore';
import { closePane } from './PaneChrome';
import { disconnectPaneSession } from './paneConnection';
import { emptyWorkspace } from './workspaceActions';
import { leafOrder } from './splitLayout';

/** Closes a tab: its session first, then the pane, even when the disconnect failed. Never Home. */
export async function closePaneById(paneId: string): Promise<void> {
  if (paneId === HOME_PANE_ID || !useAppStore.getState().panes[paneId]) return;
  await closePane(paneId);
}

/** Closes the panes of a workspace tab one after another. */
export async function closeWorkspaceById(groupId: string): Promise<void> {
  const group = useAppStore.getState().workspaceGroups.find((g) => g.id === groupId);
  if (!group) return;
  for (const paneId of [...leafOrder(group.layout)]) await closePaneById(paneId);
}

/** Closes every session, then empties the workspace in one step (Home too). */
export async function closeAllTabs(): Promise<void> {
  for (const [paneId, pane] of Object.entries(useAppStore.getState().panes)) {
    if (pane.sessionId) await disconnectPaneSession(paneId, pane, useAppStore.getState().setPane);
  }
  useAppStore.setState(emptyWorkspace());
}
