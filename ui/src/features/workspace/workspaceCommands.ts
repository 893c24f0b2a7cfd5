import { appAlert } from '../../lib/appDialogs';
import { debugLog } from '../../lib/debugLog';
import { randomId } from '../../lib/randomId';
import { containsLeaf, leafCount, type SplitDropZone } from '../../model/splitLayout';
import { applyChange as apply, useAppStore } from '../../store/useAppStore';
import * as workspace from './workspaceActions';

// The workspace actions applied to the store.

const state = () => useAppStore.getState();

/** Opens a local terminal tab; null at the tab limit. */
export function addTab(): string | null {
  const paneId = randomId();
  return apply(workspace.addTab(state(), paneId)) ? paneId : null;
}

export function reorderTab(draggedId: string, targetId: string, side: 'before' | 'after'): void {
  apply(workspace.reorderTab(state(), draggedId, targetId, side));
}

export function detachPaneFromWorkspace(paneId: string): void {
  apply(workspace.detachPaneFromWorkspace(state(), paneId));
}

/** Drops a pane on another's zone; a full workspace is refused with an alert. */
export function movePaneByDrag(draggedId: string, targetId: string, zone: SplitDropZone): boolean {
  const before = state();
  const result = workspace.movePaneByDrag(before, draggedId, targetId, zone);
  if ('refused' in result) {
    if (result.refused === 'full') void appAlert(workspace.WORKSPACE_FULL_MESSAGE);
    return false;
  }
  apply(result.change);
  debugLog('split', 'movePaneByDrag applied', {
    draggedId,
    targetId,
    zone,
    leavesBefore: leafCount(before.workspaceLayout),
    leavesAfter: leafCount(state().workspaceLayout),
    draggedWasInTree: containsLeaf(before.workspaceLayout, draggedId),
    targetWasInTree: containsLeaf(before.workspaceLayout, targetId),
  });
  return true;
}

export function swapPanesInWorkspace(a: string, b: string): boolean {
  return apply(workspace.swapPanesInWorkspace(state(), a, b));
}

export function removePane(paneId: string): void {
  apply(workspace.removePane(state(), paneId));
}

export function toggleSplitOrientation(): void {
  apply(workspace.toggleSplitOrientation(state()));
}
