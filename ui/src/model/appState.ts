import type { Host } from '../types/records';
import { HOME_PANE_ID, homePaneInitial, type PaneRuntime } from './paneRecords';
import { containsLeaf, leaf, leafCount, type WorkspaceSplitLayout } from './splitLayout';
import { readTerminalPreferences, type TerminalPreferences } from './terminalPreferences';
import { findWorkspaceGroupForPane, type WorkspaceGroup } from './workspaceGroups';

export interface DraggingEditorTab {
  sourcePaneId: string;
  editorPath: string;
}

/** The window's shared state: hosts, tabs, panes, the shown split and what is being dragged. */
export interface AppStateData {
  hosts: Host[];
  tabOrder: string[];
  workspaceLayout: WorkspaceSplitLayout | null;
  workspaceGroups: WorkspaceGroup[];
  activeWorkspaceId: string | null;
  panes: Record<string, PaneRuntime>;
  focusedPaneId: string | null;
  draggingPaneId: string | null;
  draggingEditorTab: DraggingEditorTab | null;
  workspaceTabTitle: string | null;
  terminalPrefs: TerminalPreferences;
}

/** A change of the state: the fields to set. */
export type AppStateChange = Partial<AppStateData>;

export function initialAppState(): AppStateData {
  return {
    hosts: [],
    tabOrder: [HOME_PANE_ID],
    workspaceLayout: null,
    workspaceGroups: [],
    activeWorkspaceId: null,
    panes: { [HOME_PANE_ID]: { ...homePaneInitial } },
    focusedPaneId: HOME_PANE_ID,
    draggingPaneId: null,
    draggingEditorTab: null,
    workspaceTabTitle: null,
    terminalPrefs: readTerminalPreferences(),
  };
}

/** Where focusing a pane leaves the focus, the shown tree and the active group. */
export function focusChange(
  s: Pick<AppStateData, 'panes' | 'workspaceGroups' | 'activeWorkspaceId' | 'workspaceLayout'>,
  paneId: string,
): AppStateChange | null {
  if (!s.panes[paneId]) return null;
  const group = findWorkspaceGroupForPane(s.workspaceGroups, paneId);
  if (group && group.id !== s.activeWorkspaceId) {
    return { focusedPaneId: paneId, activeWorkspaceId: group.id, workspaceLayout: group.layout, workspaceTabTitle: group.title };
  }
  if (!containsLeaf(s.workspaceLayout, paneId)) {
    return { focusedPaneId: paneId, workspaceLayout: leaf(paneId), activeWorkspaceId: null };
  }
  if (leafCount(s.workspaceLayout) === 1) return { focusedPaneId: paneId, workspaceLayout: leaf(paneId) };
  return { focusedPaneId: paneId };
}
