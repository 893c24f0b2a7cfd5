import { HOME_PANE_ID } from '../../model/paneRecords';
import type { AppStateData } from '../../model/appState';
import { containsLeaf, leaf, leafCount, leafOrder, removingPane, type WorkspaceSplitLayout } from '../../model/splitLayout';
import { captureWorkspaceSnapshot, type WorkspaceSnapshot } from './workspaceSnapshot';

export const NOTHING_SHOWN_SAVE_MESSAGE = 'Open at least one tab to save a workspace.';
export const NOTHING_SHOWN_UPDATE_MESSAGE = 'Open at least one tab to update a workspace.';
export const HOME_ONLY_MESSAGE = 'Nothing to save: the Home tab is never part of a saved workspace.';

export type ShownSnapshot = { snapshot: WorkspaceSnapshot } | { refused: 'nothing-shown' | 'home-only' | 'target-gone' };

type Shown = Pick<AppStateData, 'panes' | 'tabOrder' | 'workspaceLayout' | 'focusedPaneId'>;

/** What the workspace shows: the split when the focus is in it, else the focused tab alone. */
export function shownTree(s: Shown): WorkspaceSplitLayout | null {
  if (s.tabOrder.length === 0) return null;
  const focus = s.focusedPaneId !== null && s.tabOrder.includes(s.focusedPaneId) ? s.focusedPaneId : null;
  const split = s.workspaceLayout && leafCount(s.workspaceLayout) >= 2 ? s.workspaceLayout : null;
  if (split && (focus === null || containsLeaf(split, focus))) return split;
  return focus !== null ? leaf(focus) : s.workspaceLayout;
}

/** What the tab bar saves: the target pane alone, else the shown split in leaf order, Home left out. */
export function shownSnapshot(s: Shown, targetPaneId: string | null): ShownSnapshot {
  const shown = shownTree(s);
  if (!shown) return { refused: 'nothing-shown' };
  if (targetPaneId !== null) {
    if (!s.panes[targetPaneId] || !s.tabOrder.includes(targetPaneId)) return { refused: 'target-gone' };
    if (s.panes[targetPaneId].kind === 'home') return { refused: 'home-only' };
    return { snapshot: captureWorkspaceSnapshot(s.panes, [targetPaneId], leaf(targetPaneId)) };
  }
  const tree = removingPane(shown, HOME_PANE_ID);
  if (!tree) return { refused: 'home-only' };
  return { snapshot: captureWorkspaceSnapshot(s.panes, leafOrder(tree), tree) };
}
