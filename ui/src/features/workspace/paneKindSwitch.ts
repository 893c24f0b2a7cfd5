import type { PaneKind } from '../../types/records';
import { useAppStore } from '../../store/useAppStore';
import { connectPaneToHost, markSshBacked } from '../../services/paneConnection';
import { addTab, movePaneByDrag, removePane } from './workspaceCommands';

const store = useAppStore.getState;

async function reconnectAs(paneId: string, kind: PaneKind): Promise<void> {
  const pane = store().panes[paneId];
  const host = store().hosts.find((h) => h.id === pane?.hostId);
  if (pane && host && pane.kind === kind) await connectPaneToHost(paneId, pane, host, store().setPane);
}

/** Switches a pane between terminal and file browser, on the same SSH connection when it can. */
export async function switchPaneKind(paneId: string, kind: 'terminal' | 'sftp'): Promise<void> {
  const pane = store().panes[paneId];
  if (!pane || pane.kind === kind) return;
  const sessionId = pane.sessionId;
  if (!sessionId) {
    store().setPane(paneId, { kind, sessionId: null, status: 'idle', errorMsg: undefined });
    await reconnectAs(paneId, kind);
    return;
  }
  if (kind === 'sftp') {
    const cwd = (await window.api.ssh.getCwd(sessionId).catch(() => null)) || pane.workspacePath || null;
    const reply = await window.api.sftp.attachToSsh(sessionId).catch((error: unknown) => ({ error: String(error) }));
    if (store().panes[paneId]?.sessionId !== sessionId) return;
    if (!reply.error) {
      markSshBacked(sessionId);
      store().setPane(paneId, { kind: 'sftp', status: 'connected', errorMsg: undefined, workspacePath: cwd });
      return;
    }
    window.api.ssh.removeListeners(sessionId);
    await window.api.ssh.disconnect(sessionId).catch(() => undefined);
    store().setPane(paneId, { kind: 'sftp', sessionId: null, status: 'idle', errorMsg: undefined, workspacePath: cwd });
    await reconnectAs(paneId, 'sftp');
    return;
  }
  await window.api.sftp.detachFromSsh(sessionId).catch(() => undefined);
  if (store().panes[paneId]?.sessionId !== sessionId) return;
  store().setPane(paneId, { kind: 'terminal', status: 'connected', errorMsg: undefined });
}

/** Opens a pane of the same host beside this one (in a split) or in a new tab, and connects it. */
export async function openSiblingPane(paneId: string, kind: 'terminal' | 'sftp', where: 'split' | 'tab'): Promise<void> {
  const pane = store().panes[paneId];
  const host = store().hosts.find((h) => h.id === pane?.hostId);
  if (!pane || !host) return;
  const newId = addTab();
  if (!newId) return;
  const path = pane.workspacePath ?? null;
  store().setPane(newId, {
    hostId: host.id,
    kind,
    sessionId: null,
    status: 'idle',
    errorMsg: undefined,
    workspacePath: path,
    pendingInitialCd: kind === 'terminal' ? path : null,
  });
  if (where === 'split') {
    // The new tab took the focus; this pane's split comes back on screen to take it in.
    store().setFocusedPane(paneId);
    if (!movePaneByDrag(newId, paneId, 'right')) {
      removePane(newId);
      return;
    }
  }
  const created = store().panes[newId];
  if (created) await connectPaneToHost(newId, created, host, store().setPane);
}
