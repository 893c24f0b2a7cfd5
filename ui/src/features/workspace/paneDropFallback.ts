import { splitDropZoneFromPoint } from '../../model/splitLayout';
import { detachPaneFromWorkspace, movePaneByDrag } from './workspaceCommands';

/**
 * Where a header drag was released when no native drop arrived (the web view does not deliver
 * every drop, while drag end always fires): the Detach zone, or another pane's drop overlay.
 */
export function dropPaneAtPoint(paneId: string, x: number, y: number): void {
  const element = document.elementFromPoint(x, y);
  if (!element) return;
  if (element.closest('.workspace-tabs__detach-drop')) {
    detachPaneFromWorkspace(paneId);
    return;
  }
  const overlay = element.closest<HTMLElement>('[data-pane-drop-id]');
  const target = overlay?.dataset.paneDropId;
  if (!overlay || !target || target === paneId) return;
  const rect = overlay.getBoundingClientRect();
  movePaneByDrag(paneId, target, splitDropZoneFromPoint({ x: x - rect.left, y: y - rect.top }, rect));
}
