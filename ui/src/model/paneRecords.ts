import type { ConnectionStatus, PaneKind } from '../types/records';
import { LOCALHOST_HOST_ID } from './localHost';
import { paneKind } from './paneKinds';

export type EditorSplitDirection = 'horizontal' | 'vertical';

export interface EditorSplitGroup {
  primary: string;
  secondary: string;
  direction: EditorSplitDirection;
}

/** The store's record of one pane. */
export interface PaneRuntime {
  hostId: string | null;
  kind: PaneKind;
  browserUrl?: string | null;
  workspacePath?: string | null;
  editorPath?: string | null;
  editorTabs?: string[] | null;
  editorSecondaryPath?: string | null;
  editorSplitDirection?: EditorSplitDirection | null;
  editorSplitGroup?: EditorSplitGroup | null;
  sessionId: string | null;
  status: ConnectionStatus;
  errorMsg?: string;
  sessionTitle?: string | null;
  shellTitle?: string | null;
  pendingInitialCd?: string | null;
}

export const HOME_PANE_ID = 'vantrel-home';
export const MAX_TABS = 10;
export const MAX_WORKSPACE_PANES = 4;

export const homePaneInitial: Readonly<PaneRuntime> = Object.freeze({
  hostId: null,
  kind: 'home',
  browserUrl: null,
  workspacePath: null,
  editorPath: null,
  editorTabs: null,
  editorSecondaryPath: null,
  editorSplitDirection: null,
  editorSplitGroup: null,
  sessionId: null,
  status: 'idle',
  sessionTitle: null,
});

/** A fresh tab: a terminal on the local host. */
export function newPaneState(): PaneRuntime {
  return { ...homePaneInitial, hostId: LOCALHOST_HOST_ID, kind: 'terminal' };
}

/** Tabs that count against the limit; an id without a record counts too. */
export function resourceTabCount(tabOrder: readonly string[], panes: Readonly<Record<string, PaneRuntime>>): number {
  return tabOrder.filter((id) => {
    const pane = panes[id];
    return !pane || paneKind(pane.kind).countsAgainstLimit;
  }).length;
}

function lastSegment(path: string | null | undefined): string {
  return (path ?? '').split('/').filter((part) => part !== '').pop() ?? '';
}

/** Title of an editor pane: its file's name, or "Editor" for several files or none. */
export function editorPaneTitle(editorPath: string | null | undefined, editorTabs: readonly string[] | null | undefined): string {
  const openFiles = (editorTabs ?? []).filter((path) => path !== '');
  if (openFiles.length > 1) return 'Editor';
  return lastSegment(editorPath) || 'Editor';
}
