import { disconnectPaneSession } from '../../services/paneConnection';
import { useAppStore } from '../../store/useAppStore';
import { mayClosePanes } from '../editor';
import { removePane } from './workspaceCommands';

/** Closes the pane's session, then removes the pane even when closing failed. */
export async function closePane(paneId: string): Promise<void> {
  const pane = useAppStore.getState().panes[paneId];
  if (!pane || !(await mayClosePanes([paneId]))) return;
  if (pane.sessionId) await disconnectPaneSession(paneId, pane, useAppStore.getState().setPane).catch(() => undefined);
  removePane(paneId);
}
