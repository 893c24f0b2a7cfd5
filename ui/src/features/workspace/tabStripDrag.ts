import { draggedPaneId } from './paneDragData';
import { containsLeaf } from '../../model/splitLayout';
import { detachPaneFromWorkspace, reorderTab } from './workspaceCommands';
import { useAppStore } from '../../store/useAppStore';

const store = useAppStore.getState;

/** Where a dragged tab would land: before or after a tab of the strip. */
export type Hint = { targetPaneId: string; position: 'before' | 'after' } | null;

/** A tab drag's pane when it may be dropped in the strip: a known tab. */
export function stripDragged(data: DataTransfer | null): string | null {
  const id = store().draggingPaneId ?? draggedPaneId(data);
  return id && store().tabOrder.includes(id) ? id : null;
}

/** Detaches a pane of the shown split, then puts its tab next to the target. */
export function placeTab(dragged: string, target: string, side: 'before' | 'after') {
  if (containsLeaf(store().workspaceLayout, dragged)) detachPaneFromWorkspace(dragged);
  reorderTab(dragged, target, side);
  store().setDraggingPaneId(null);
}
