// What the host can share from its workspace: the focused pane, or the split on screen. Only
// panes whose content can travel go out; the rest of the split is cut away.
import { LOCALHOST_HOST_ID } from '../../model/localHost';
import { paneDisplayTitle, paneHostLine } from '../../model/paneDisplayTitle';
import type { PaneRuntime } from '../../model/paneRecords';
import { leafOrder, normalizedAfterRemoval, removingPane, type WorkspaceSplitLayout } from '../../model/splitLayout';
import type { Host } from '../../types/records';
import { oneLeafLayout } from './collabRules';
import type { CollabLayout, SharePane, ShareRequest } from './collabTypes';

export interface ShareSource {
  hosts: readonly Host[];
  panes: Readonly<Record<string, PaneRuntime>>;
  focusedPaneId: string | null;
  workspaceLayout: WorkspaceSplitLayout | null;
}

/** A terminal or file pane that is connected, as a shared pane; null for anything else. */
export function sessionSharePane(source: Pick<ShareSource, 'hosts' | 'panes'>, paneId: string): SharePane | null {
  const pane = source.panes[paneId];
  if (!pane || (pane.kind !== 'terminal' && pane.kind !== 'sftp') || !pane.sessionId || pane.status !== 'connected') return null;
  const host = source.hosts.find((h) => h.id === pane.hostId);
  const shared: SharePane = { paneId, sessionId: pane.sessionId, kind: pane.kind, title: paneDisplayTitle(pane, host), meta: paneHostLine(pane, host) };
  // A file pane shares the folder it shows; the host sees it before anything goes out.
  if (pane.kind === 'sftp' && pane.workspacePath) shared.root = pane.workspacePath;
  return shared;
}

/** Whether a pane of the shared layout runs on this computer, where a guest who types reaches it. */
export function sharesThisComputer(layout: CollabLayout | null, panes: Readonly<Record<string, PaneRuntime>>): boolean {
  return Object.keys(layout?.panes ?? {}).some((paneId) => panes[paneId]?.hostId === LOCALHOST_HOST_ID);
}

export function paneShareDescriptor(source: ShareSource): ShareRequest | null {
  const pane = source.focusedPaneId ? sessionSharePane(source, source.focusedPaneId) : null;
  if (!pane) return null;
  return { kind: pane.kind as 'terminal' | 'sftp', title: pane.title, layout: oneLeafLayout(pane.paneId, pane.kind, pane.title, pane.meta), panes: [pane] };
}

export function workspaceShareDescriptor(source: ShareSource): ShareRequest | null {
  const leaves = leafOrder(source.workspaceLayout);
  if (!source.workspaceLayout || leaves.length < 2) return null;
  let tree: WorkspaceSplitLayout | null = source.workspaceLayout;
  const panes: SharePane[] = [];
  for (const paneId of leaves) {
    const pane = source.panes[paneId];
    const shared =
      pane?.kind === 'browser' ? { paneId, sessionId: '', kind: 'browser' as const, title: paneDisplayTitle(pane, undefined) } : sessionSharePane(source, paneId);
    if (shared) panes.push(shared);
    else if (tree) tree = removingPane(tree, paneId);
  }
  tree = normalizedAfterRemoval(tree);
  if (!tree || panes.length === 0) return null;
  const entries: CollabLayout['panes'] = {};
  for (const pane of panes) entries[pane.paneId] = pane.meta === undefined ? { kind: pane.kind, title: pane.title } : { kind: pane.kind, title: pane.title, meta: pane.meta };
  return { kind: 'workspace', title: 'Workspace', layout: { tree, panes: entries }, panes };
}
