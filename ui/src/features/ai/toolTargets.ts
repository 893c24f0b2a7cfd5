import type { PaneRuntime } from '../../model/paneRecords';
import { getSessionCwd } from '../../services/terminalSessions';
import type { Host, PaneKind } from '../../types/records';

/** The terminal session that runs the agent's tools. */
export interface ToolSessionTarget {
  paneId: string;
  hostId: string | null;
  hostLabel: string;
  sessionId: string;
  workspacePath: string | null;
  editorPath: string | null;
  cwdHint: string | null;
}

/** The pane ask mode reads from. */
export type ContextSource = Omit<ToolSessionTarget, 'cwdHint'> & { paneKind: PaneKind };

export interface PaneView {
  panes: Readonly<Record<string, PaneRuntime>>;
  focusedPaneId: string | null;
  hosts: readonly Host[];
}

export function paneLabel(pane: PaneRuntime, hosts: readonly Host[]): string {
  const title = pane.sessionTitle?.trim();
  if (title) return title;
  return hosts.find((host) => host.id === pane.hostId)?.name || 'Unknown host';
}

/** The focused pane when it qualifies, else the preferred host's first, else the focused host's first, else the first of all. */
function pick(view: PaneView, qualifies: (pane: PaneRuntime) => boolean, preferredHostId?: string | null): [string, PaneRuntime] | undefined {
  const entries = Object.entries(view.panes).filter(([, pane]) => qualifies(pane));
  const focused = view.focusedPaneId ? view.panes[view.focusedPaneId] : undefined;
  return (
    entries.find(([id]) => id === view.focusedPaneId) ??
    (preferredHostId ? entries.find(([, pane]) => pane.hostId === preferredHostId) : undefined) ??
    (focused ? entries.find(([, pane]) => pane.hostId === focused.hostId) : undefined) ??
    entries[0]
  );
}

const connected = (pane: PaneRuntime) => pane.status === 'connected' && Boolean(pane.sessionId);

function targetOf(view: PaneView, [paneId, pane]: [string, PaneRuntime]): Omit<ToolSessionTarget, 'cwdHint'> {
  return { paneId, hostId: pane.hostId, hostLabel: paneLabel(pane, view.hosts), sessionId: pane.sessionId ?? '', workspacePath: pane.workspacePath ?? null, editorPath: pane.editorPath ?? null };
}

export function pickTerminalTarget(view: PaneView, preferredHostId?: string | null): ToolSessionTarget | null {
  const found = pick(view, (pane) => pane.kind === 'terminal' && connected(pane), preferredHostId);
  if (!found) return null;
  const target = targetOf(view, found);
  return { ...target, cwdHint: getSessionCwd(target.sessionId) ?? target.workspacePath };
}

export function pickContextSource(view: PaneView, preferredHostId?: string | null): ContextSource | null {
  const found = pick(view, (pane) => ['editor', 'sftp', 'terminal'].includes(pane.kind) && connected(pane), preferredHostId);
  return found ? { ...targetOf(view, found), paneKind: found[1].kind } : null;
}

/** The editor file before the user: the focused editor's, else one on the focused pane's host, else any. */
export function pickEditorFile(view: PaneView): { path: string; hostId: string | null } | null {
  const found = pick(view, (pane) => pane.kind === 'editor' && Boolean(pane.editorPath) && connected(pane));
  return found?.[1].editorPath ? { path: found[1].editorPath, hostId: found[1].hostId } : null;
}

export function sessionLabelById(view: PaneView, sessionId: string): string {
  const pane = Object.values(view.panes).find((candidate) => candidate.sessionId === sessionId);
  return pane ? paneLabel(pane, view.hosts) : 'Terminal session';
}
