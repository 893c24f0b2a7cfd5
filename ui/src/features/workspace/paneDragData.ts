import { create } from 'zustand';
import { useAppStore } from '../../store/useAppStore';

export const PANE_ID_TYPE = 'application/x-vantrel-pane-id';

const DROP_GRACE_MS = 200;

/** When a native drop last acted on a pane drag (ms since the epoch). */
export const usePaneDropState = create<{ handledAt: number }>()(() => ({ handledAt: 0 }));

/** A native drop acted on a pane drag: the drag-end fallback must not apply it again. */
export function markPaneDropHandled(): void {
  usePaneDropState.setState({ handledAt: Date.now() });
}

export function paneDropHandledRecently(): boolean {
  return Date.now() - usePaneDropState.getState().handledAt < DROP_GRACE_MS;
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
