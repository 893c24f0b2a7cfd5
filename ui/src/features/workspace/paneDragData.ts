import { useAppStore } from '../../store/useAppStore';

export const PANE_ID_TYPE = 'application/x-vantrel-pane-id';

const DROP_GRACE_MS = 200;
let lastHandledDrop = 0;

/** A native drop acted on a pane drag: the drag-end fallback must not apply it again. */
export function markPaneDropHandled(): void {
  lastHandledDrop = Date.now();
}

export function paneDropHandledRecently(): boolean {
  return Date.now() - lastHandledDrop < DROP_GRACE_MS;
}

/** The dragged pane: the drag data first, else the store's drag state. */
export function draggedPaneId(data: DataTransfer | null): string | null {
  return data?.getData(PANE_ID_TYPE) || data?.getData('text/plain') || useAppStore.getState().draggingPaneId;
}

/** Clears the drag state on the next task, after every drop handler of this drop has read it. */
export function clearDraggingSoon(): void {
  setTimeout(() => useAppStore.getState().setDraggingPaneId(null), 0);
}

/** Whether the pointer really left `element` (not just moved onto one of its children). */
export function leftElement(element: HTMLElement, event: DragEvent): boolean {
  const rect = element.getBoundingClientRect();
  return event.clientX <= rect.left || event.clientX >= rect.right || event.clientY <= rect.top || event.clientY >= rect.bottom;
}

const TRANSPARENT_GIF = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';
let dragImage: HTMLImageElement | null = null;

/** Starts a header drag of the pane: move only, both data types, no ghost image. */
export function setupPaneDragDataTransfer(event: DragEvent, paneId: string): void {
  const target = event.target as HTMLElement | null;
  if (target?.closest('input, textarea, [contenteditable="true"]')) {
    event.preventDefault();
    return;
  }
  const data = event.dataTransfer;
  if (!data) return;
  data.effectAllowed = 'move';
  data.setData(PANE_ID_TYPE, paneId);
  data.setData('text/plain', paneId);
  if (!dragImage) {
    dragImage = new Image(1, 1);
    dragImage.src = TRANSPARENT_GIF;
  }
  data.setDragImage(dragImage, 0, 0);
  useAppStore.getState().setDraggingPaneId(paneId);
}
