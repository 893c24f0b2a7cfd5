import { randomId } from '../../lib/randomId';
import { HOME_PANE_ID, MAX_TABS, MAX_WORKSPACE_PANES, newPaneState, resourceTabCount } from '../../model/paneRecords';
import type { AppStateData } from '../../model/appState';
import {
  findWorkspaceGroupForPane,
  removePaneFromWorkspaceGroups,
  syncActiveWorkspaceGroup,
} from '../../model/workspaceGroups';
import {
  containsLeaf,
  initialSplit,
  insertPaneAtRoot,
  insertPaneIntoLeafAt,
  insertTreeIntoLeafAt,
  leaf,
  leafCount,
  leafOrder,
  movePaneInLayout,
  normalizedAfterRemoval,
  removingPane,
  rotatedAxisPreservingChildOrder,
  swapLeafPaneIds,
  type SplitDropZone,
  type WorkspaceSplitLayout,
} from '../../model/splitLayout';

// The workspace actions as pure changes of the store's state: each returns the fields to set,
// or null when nothing changes. The store applies them.

type State = AppStateData;
type Change = Partial<State>;

export const WORKSPACE_FULL_MESSAGE = 'This workspace is full (maximum 4 panes).';
export const MAX_SESSIONS_MESSAGE = `Maximum sessions reached (${MAX_TABS}).`;

/** What closing every tab leaves: nothing at all, not even Home. */
export function emptyWorkspace(): Change {
  return {
    panes: {},
    tabOrder: [],
    focusedPaneId: null,
    workspaceLayout: null,
    workspaceGroups: [],
    activeWorkspaceId: null,
    workspaceTabTitle: null,
    draggingPaneId: null,
    draggingEditorTab: null,
  };
}

export function addTab(s: State, paneId: string = randomId()): Change | null {
  if (resourceTabCount(s.tabOrder, s.panes) >= MAX_TABS) return null;
  if (s.tabOrder.length === 0) {
    return { panes: { [paneId]: newPaneState() }, tabOrder: [paneId], focusedPaneId: paneId, workspaceLayout: leaf(paneId) };
  }
  // Focused as a click on its tab would: shown alone, so no split stays active behind it.
  return {
    panes: { ...s.panes, [paneId]: newPaneState() },
    tabOrder: [...s.tabOrder, paneId],
    focusedPaneId: paneId,
    workspaceLayout: leaf(paneId),
    activeWorkspaceId: null,
  };
}

export function reorderTab(s: State, draggedId: string, targetId: string, side: 'before' | 'after'): Change | null {
  const from = s.tabOrder.indexOf(draggedId);
  const target = s.tabOrder.indexOf(targetId);
  if (draggedId === HOME_PANE_ID || from < 0 || target < 0 || draggedId === targetId) return null;
  const order = s.tabOrder.filter((id) => id !== draggedId);
  let at = side === 'before' ? target : target + 1;
  if (from < target) at -= 1;
  order.splice(at, 0, draggedId);
  const home = order.indexOf(HOME_PANE_ID);
  if (home > 0) order.unshift(...order.splice(home, 1));
  return { tabOrder: order };
}

/** The shown tree changed: show it, write it into the active group, focus `focus`. */
function showTree(s: State, tree: WorkspaceSplitLayout, focus: string): Change {
  return {
    workspaceLayout: tree,
    workspaceGroups: syncActiveWorkspaceGroup(s.workspaceGroups, s.activeWorkspaceId, tree, s.workspaceTabTitle),
    focusedPaneId: focus,
    draggingPaneId: null,
  };
}

export type MoveResult = { change: Change } | { refused: 'full' | 'invalid' };

export function movePaneByDrag(s: State, draggedId: string, targetId: string, zone: SplitDropZone): MoveResult {
  const shown = s.workspaceLayout;
  const draggedGroup = findWorkspaceGroupForPane(s.workspaceGroups, draggedId);
  const targetGroup = findWorkspaceGroupForPane(s.workspaceGroups, targetId);
  if (draggedId === targetId) return { refused: 'invalid' };

  if (draggedGroup && targetGroup && draggedGroup.id !== targetGroup.id) {
    if (leafCount(draggedGroup.layout) + leafCount(targetGroup.layout) > MAX_WORKSPACE_PANES) return { refused: 'full' };
    const merged = insertTreeIntoLeafAt(targetGroup.layout, targetId, draggedGroup.layout, zone);
    if (!merged) return { refused: 'invalid' };
    return {
      change: {
        workspaceGroups: s.workspaceGroups
          .filter((g) => g.id !== draggedGroup.id)
          .map((g) => (g.id === targetGroup.id ? { ...g, layout: merged } : g)),
        workspaceLayout: merged,
        activeWorkspaceId: targetGroup.id,
        workspaceTabTitle: targetGroup.title,
        focusedPaneId: draggedId,
        draggingPaneId: null,
      },
    };
  }
  if (containsLeaf(shown, targetId) && leafCount(shown) >= MAX_WORKSPACE_PANES) return { refused: 'full' };
  if (!draggedGroup && !targetGroup) {
    const tree = initialSplit(targetId, draggedId, zone);
    const id = randomId();
    return {
      change: {
        workspaceLayout: tree,
        workspaceGroups: [...s.workspaceGroups, { id, title: null, layout: tree }],
        activeWorkspaceId: id,
        workspaceTabTitle: null,
        focusedPaneId: draggedId,
        draggingPaneId: null,
      },
    };
  }
  let tree: WorkspaceSplitLayout | null;
  if (shown && containsLeaf(shown, targetId)) {
    tree = containsLeaf(shown, draggedId)
      ? movePaneInLayout(shown, draggedId, targetId, zone)
      : insertPaneIntoLeafAt(shown, targetId, draggedId, zone);
  } else {
    const base = shown && containsLeaf(shown, draggedId) ? normalizedAfterRemoval(removingPane(shown, draggedId)) : shown;
    if (!base) tree = initialSplit(targetId, draggedId, zone);
    else {
      const widened = insertPaneAtRoot(base, targetId, zone);
      tree = widened && insertPaneIntoLeafAt(widened, targetId, draggedId, zone);
    }
  }
  if (!tree) return { refused: 'invalid' };
  return { change: showTree(s, tree, draggedId) };
}

export function detachPaneFromWorkspace(s: State, paneId: string): Change | null {
  const shown = s.workspaceLayout;
  if (!shown || !containsLeaf(shown, paneId)) return null;
  const rest = normalizedAfterRemoval(removingPane(shown, paneId));
  if (leafCount(rest) <= 1) {
    return {
      workspaceLayout: rest,
      workspaceGroups: s.workspaceGroups.filter((g) => g.id !== s.activeWorkspaceId),
      activeWorkspaceId: null,
      workspaceTabTitle: null,
      focusedPaneId: paneId,
    };
  }
  return { ...showTree(s, rest as WorkspaceSplitLayout, paneId), draggingPaneId: s.draggingPaneId };
}

export function swapPanesInWorkspace(s: State, a: string, b: string): Change | null {
  if (!s.workspaceLayout) return null;
  const swapped = swapLeafPaneIds(s.workspaceLayout, a, b);
  return swapped ? showTree(s, swapped, a) : null;
}

export function toggleSplitOrientation(s: State): Change | null {
  if (!s.workspaceLayout || leafCount(s.workspaceLayout) !== 2) return null;
  const turned = rotatedAxisPreservingChildOrder(s.workspaceLayout);
  return {
    workspaceLayout: turned,
    workspaceGroups: syncActiveWorkspaceGroup(s.workspaceGroups, s.activeWorkspaceId, turned, s.workspaceTabTitle),
  };
}

export function removePane(s: State, paneId: string): Change | null {
  if (!s.panes[paneId]) return null;
  if (s.tabOrder.length === 1 && s.tabOrder[0] === paneId) return emptyWorkspace();
  const { [paneId]: _removed, ...panes } = s.panes;
  const tabOrder = s.tabOrder.filter((id) => id !== paneId);
  const workspaceGroups = removePaneFromWorkspaceGroups(s.workspaceGroups, paneId);
  const focusedPaneId =
    s.focusedPaneId !== null && s.focusedPaneId !== paneId && panes[s.focusedPaneId] ? s.focusedPaneId : (tabOrder[0] ?? null);
  const base = { panes, tabOrder, workspaceGroups, focusedPaneId };
  const shown = s.workspaceLayout;
  if (!shown) return base;
  if (!containsLeaf(shown, paneId)) {
    const keeps = focusedPaneId !== null && containsLeaf(shown, focusedPaneId);
    return { ...base, workspaceLayout: keeps || focusedPaneId === null ? shown : leaf(focusedPaneId) };
  }
  const rest = normalizedAfterRemoval(removingPane(shown, paneId));
  if (!rest) return { ...base, workspaceLayout: tabOrder.length === 1 ? leaf(tabOrder[0]) : null };
  const focus = focusedPaneId !== null && containsLeaf(rest, focusedPaneId) ? focusedPaneId : leafOrder(rest)[0];
  return {
    ...base,
    workspaceLayout: rest,
    workspaceGroups: syncActiveWorkspaceGroup(workspaceGroups, s.activeWorkspaceId, rest, s.workspaceTabTitle),
    focusedPaneId: focus,
  };
}
