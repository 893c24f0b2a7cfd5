import { paneKind } from '../../model/paneKinds';
import { useAppStore } from '../../store/useAppStore';
import { mayClosePanes } from '../editor';
import { closePane } from './PaneChrome';
import { disconnectPaneSession } from '../../services/paneConnection';
import { emptyWorkspace } from './workspaceActions';
import { leafOrder } from '../../model/splitLayout';

/** Closes a tab: its session first, then the pane, even when the disconnect failed. Never Home. */
export async function closePaneById(paneId: string): Promise<void> {
  const pane = useAppStore.getState().panes[paneId];
  if (!pane || !paneKind(pane.kind).closable) return;
  await closePane(paneId);
}

/** Closes the panes of a workspace tab one after another, once their unsaved files are settled. */
export async function closeWorkspaceById(groupId: string): Promise<void> {
  const group = useAppStore.getState().workspaceGroups.find((g) => g.id === groupId);
  if (!group) return;
  const paneIds = [...leafOrder(group.layout)];
  if (!(await mayClosePanes(paneIds))) return;
  for (const paneId of paneIds) await closePaneById(paneId);
}

/** Closes every session, then empties the workspace in one step (Home too); unsaved files are asked about first. */
export async function closeAllTabs(): Promise<void> {
  if (!(await mayClosePanes(Object.keys(useAppStore.getState().panes)))) return;
  for (const [paneId, pane] of Object.entries(useAppStore.getState().panes)) {
    if (pane.sessionId) await disconnectPaneSession(paneId, pane, useAppStore.getState().setPane);
  }
  useAppStore.setState(emptyWorkspace());
}
