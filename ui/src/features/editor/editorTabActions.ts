import { randomId } from '../../lib/randomId';
import { MAX_TABS, editorPaneTitle, newPaneState, resourceTabCount, type EditorSplitDirection, type PaneRuntime } from '../../model/paneRecords';
import type { AppStateData } from '../../model/appState';
import { focusChange } from '../../model/appState';
import { syncActiveWorkspaceGroup } from '../../model/workspaceGroups';
import { containsLeaf, insertPaneIntoLeafAt, type SplitDropZone } from '../../model/splitLayout';
import { basename } from './editorPaths';

// The editor tab actions as pure changes of the store's state: each returns the fields to set,
// or null when nothing changes. The store applies them.

type State = AppStateData;
type Change = Partial<State>;

export function directionOfZone(zone: SplitDropZone): EditorSplitDirection {
  return zone === 'left' || zone === 'right' ? 'horizontal' : 'vertical';
}

/** The pane's open files: its tab list (empty entries and duplicates dropped), else its file. */
export function editorTabsOf(pane: PaneRuntime): string[] {
  const listed = pane.editorTabs ?? (pane.editorPath ? [pane.editorPath] : []);
  return [...new Set(listed.filter((path) => path !== ''))];
}

function editorPane(s: State, paneId: string): PaneRuntime | null {
  const pane = s.panes[paneId];
  return pane && pane.kind === 'editor' ? pane : null;
}

function withPane(s: State, paneId: string, fields: Partial<PaneRuntime>): Change {
  const pane = { ...s.panes[paneId], ...fields };
  pane.sessionTitle = editorPaneTitle(pane.editorPath, pane.editorTabs);
  return { panes: { ...s.panes, [paneId]: pane } };
}

const NO_SPLIT = { editorSecondaryPath: null, editorSplitDirection: null, editorSplitGroup: null } as const;

/** The active file after `path` leaves `tabs`: the tab before it, or the first one. */
function activeAfterRemoval(tabs: string[], path: string, active: string | null | undefined): string | null {
  const rest = tabs.filter((tab) => tab !== path);
  if (active !== path) return active ?? rest[0] ?? null;
  return rest[Math.max(0, tabs.indexOf(path) - 1)] ?? null;
}

export type OpenResult = { change: Change | null; paneId: string | null };

export function openEditorTab(s: State, hostId: string, path: string, newPaneId: string): OpenResult {
  const focused = s.focusedPaneId ? s.panes[s.focusedPaneId] : undefined;
  const reuse =
    focused?.kind === 'editor' && focused.hostId === hostId
      ? s.focusedPaneId
      : s.tabOrder.find((id) => s.panes[id]?.kind === 'editor' && s.panes[id].hostId === hostId);
  if (reuse) {
    const pane = s.panes[reuse];
    const tabs = editorTabsOf(pane);
    const change = withPane(s, reuse, { editorTabs: tabs.includes(path) ? tabs : [...tabs, path], editorPath: path, ...NO_SPLIT });
    return { change: { ...change, ...focusChange({ ...s, ...change } as State, reuse) }, paneId: reuse };
  }
  if (resourceTabCount(s.tabOrder, s.panes) >= MAX_TABS) return { change: null, paneId: null };
  const pane: PaneRuntime = { ...newPaneState(), hostId, kind: 'editor', editorPath: path, editorTabs: [path], sessionTitle: basename(path) };
  const panes = { ...s.panes, [newPaneId]: pane };
  // Focused as a click on its tab would: shown alone, so no split stays active behind it.
  return { change: { panes, tabOrder: [...s.tabOrder, newPaneId], ...focusChange({ ...s, panes }, newPaneId) }, paneId: newPaneId };
}

export function activateEditorTab(s: State, paneId: string, path: string): Change | null {
  const pane = editorPane(s, paneId);
  if (!pane) return null;
  const tabs = editorTabsOf(pane);
  const group = pane.editorSplitGroup;
  const fields: Partial<PaneRuntime> = { editorTabs: tabs.includes(path) ? tabs : [...tabs, path], editorPath: path };
  if (group && (path === group.primary || path === group.secondary)) {
    const secondary = path === group.primary ? group.secondary : group.primary;
    Object.assign(fields, { editorSplitGroup: { ...group, primary: path, secondary }, editorSecondaryPath: secondary, editorSplitDirection: group.direction });
  } else {
    Object.assign(fields, { editorSecondaryPath: null, editorSplitDirection: null });
  }
  return { ...withPane(s, paneId, fields), focusedPaneId: paneId };
}

export function closeEditorTab(s: State, paneId: string, path: string): Change | null {
  const pane = editorPane(s, paneId);
  if (!pane) return null;
  const tabs = editorTabsOf(pane);
  if (tabs.length <= 1 || !tabs.includes(path)) return null;
  const fields: Partial<PaneRuntime> = { editorTabs: tabs.filter((tab) => tab !== path), editorPath: activeAfterRemoval(tabs, path, pane.editorPath) };
  const group = pane.editorSplitGroup;
  if (group && (group.primary === path || group.secondary === path)) Object.assign(fields, NO_SPLIT);
  else if (pane.editorSecondaryPath === path) Object.assign(fields, { editorSecondaryPath: null, editorSplitDirection: null });
  return withPane(s, paneId, fields);
}

export function reorderEditorTab(s: State, paneId: string, dragged: string, target: string, side: 'before' | 'after'): Change | null {
  const pane = editorPane(s, paneId);
  if (!pane) return null;
  const tabs = editorTabsOf(pane);
  const from = tabs.indexOf(dragged);
  const to = tabs.indexOf(target);
  if (from < 0 || to < 0 || dragged === target) return null;
  const order = tabs.filter((tab) => tab !== dragged);
  let at = side === 'before' ? to : to + 1;
  if (from < to) at -= 1;
  order.splice(at, 0, dragged);
  return withPane(s, paneId, { editorTabs: order });
}

export function splitEditorViewInPane(s: State, paneId: string, path: string, zone: SplitDropZone): Change | null {
  const pane = editorPane(s, paneId);
  if (!pane) return null;
  const direction = directionOfZone(zone);
  const group = pane.editorSplitGroup;
  if (group) {
    const secondary = path === pane.editorPath ? group.secondary : path;
    if (secondary === pane.editorSecondaryPath && direction === pane.editorSplitDirection) return null;
    const primary = pane.editorPath ?? group.primary;
    return withPane(s, paneId, { editorSplitGroup: { primary, secondary, direction }, editorSecondaryPath: secondary, editorSplitDirection: direction });
  }
  const tabs = editorTabsOf(pane);
  let primary = pane.editorPath ?? tabs[0] ?? null;
  if (primary === path) primary = tabs.find((tab) => tab !== path) ?? primary;
  if (!primary) return null;
  return withPane(s, paneId, {
    editorSplitGroup: { primary, secondary: path, direction },
    editorPath: primary,
    editorSecondaryPath: path,
    editorSplitDirection: direction,
  });
}

export function closeEditorSplitInPane(s: State, paneId: string): Change | null {
  const pane = editorPane(s, paneId);
  if (!pane || !pane.editorSecondaryPath) return null;
  return withPane(s, paneId, NO_SPLIT);
}

export function splitEditorTabToTargetPane(
  s: State,
  sourceId: string,
  path: string,
  targetId: string,
  zone: SplitDropZone,
  newPaneId: string,
  groupId: string = randomId(),
): Change | null {
  const source = editorPane(s, sourceId);
  if (!source || !s.workspaceLayout || !containsLeaf(s.workspaceLayout, targetId)) return null;
  const tabs = editorTabsOf(source);
  if (tabs.length <= 1 || !tabs.includes(path) || resourceTabCount(s.tabOrder, s.panes) >= MAX_TABS) return null;
  const tree = insertPaneIntoLeafAt(s.workspaceLayout, targetId, newPaneId, zone);
  if (!tree) return null;
  const sourceChange = withPane(s, sourceId, {
    editorTabs: tabs.filter((tab) => tab !== path),
    editorPath: activeAfterRemoval(tabs, path, source.editorPath),
  });
  const moved: PaneRuntime = {
    ...newPaneState(),
    hostId: source.hostId,
    kind: 'editor',
    workspacePath: source.workspacePath ?? null,
    editorPath: path,
    editorTabs: [path],
    sessionId: source.sessionId,
    status: source.status,
    sessionTitle: basename(path),
  };
  const at = s.tabOrder.indexOf(sourceId);
  const tabOrder = at < 0 ? [...s.tabOrder, newPaneId] : [...s.tabOrder.slice(0, at + 1), newPaneId, ...s.tabOrder.slice(at + 1)];
  return {
    panes: { ...sourceChange.panes, [newPaneId]: moved },
    tabOrder,
    workspaceLayout: tree,
    // A split of a tab that had no group yet becomes a workspace tab of its own.
    activeWorkspaceId: s.activeWorkspaceId ?? groupId,
    workspaceGroups: syncActiveWorkspaceGroup(s.workspaceGroups, s.activeWorkspaceId ?? groupId, tree, s.workspaceTabTitle),
    focusedPaneId: newPaneId,
    draggingEditorTab: null,
  };
}
