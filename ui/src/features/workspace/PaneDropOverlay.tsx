import { useLayoutEffect, useRef } from 'react';
import { useAppStore } from '../../store/useAppStore';
import { debugLog } from '../../lib/debugLog';
import { listenForDrops } from '../../lib/dropListeners';
import { draggedPaneId, leftElement, markPaneDropHandled } from './paneDragData';
import { moveEditorTabAsking } from '../editor';
import { droppedEditorTab } from '../editor';
import { containsLeaf, splitDropZoneFromPoint, type SplitDropZone } from '../../model/splitLayout';
import { movePaneByDrag, swapPanesInWorkspace } from './workspaceCommands';
import { splitEditorViewInPane } from '../editor';

/**
 * The drop target over a pane's body while a pane is dragged. Its listeners sit on the element
 * itself, attached before the next drag event: the web view fires `drop` only on an element
 * whose own drag-over listener cancelled the event.
 */
export function PaneDropOverlay({ paneId }: { paneId: string }) {
  const overlay = useRef<HTMLDivElement>(null);
  const preview = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const el = overlay.current;
    const shown = preview.current;
    if (!el || !shown) return;
    let zone: SplitDropZone | null = null;
    const paint = (next: SplitDropZone | null) => {
      if (next === zone) return;
      zone = next;
      shown.className = next ? `pane-drop-preview pane-drop-preview--${next}` : 'pane-drop-preview';
    };
    const over = (event: DragEvent) => {
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'move';
      const rect = el.getBoundingClientRect();
      paint(splitDropZoneFromPoint({ x: event.clientX - rect.left, y: event.clientY - rect.top }, rect));
    };
    const enter = (event: DragEvent) => {
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'move';
    };
    const leave = (event: DragEvent) => {
      if (leftElement(el, event)) paint(null);
    };
    const drop = (event: DragEvent) => {
      event.preventDefault();
      const at = zone;
      paint(null);
      if (!at) return;
      const s = useAppStore.getState();
      const data = event.dataTransfer;
      const tab = droppedEditorTab(data, s.draggingEditorTab);
      debugLog('editor-split', 'pane overlay drop', { paneId, zone: at, editorSource: tab?.sourcePaneId, editorPath: tab?.editorPath });
      if (tab) {
        if (tab.sourcePaneId === paneId) splitEditorViewInPane(paneId, tab.editorPath, at);
        else void moveEditorTabAsking(tab.sourcePaneId, tab.editorPath, paneId, at);
        s.setDraggingEditorTab(null);
        markPaneDropHandled();
        return;
      }
      const dragged = draggedPaneId(data);
      if (!dragged || dragged === paneId) return;
      movePaneByDrag(dragged, paneId, at);
      markPaneDropHandled();
    };
    return listenForDrops(el, { dragenter: enter, dragover: over, dragleave: leave, drop });
  }, [paneId]);

  return (
    <div ref={overlay} className="pane-drop-overlay" data-pane-drop-id={paneId}>
      <div ref={preview} className="pane-drop-preview" />
    </div>
  );
}

/** Over the header of a pane in the split: a drop swaps the two panes, or adds an outside pane on the right. */
export function PaneHeaderDropOverlay({ paneId }: { paneId: string }) {
  const overlay = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = overlay.current;
    if (!el) return;
    const over = (event: DragEvent) => {
      event.preventDefault();
      event.stopPropagation();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'move';
      el.classList.add('pane-chrome__header-drop--over');
    };
    const leave = (event: DragEvent) => {
      if (leftElement(el, event)) el.classList.remove('pane-chrome__header-drop--over');
    };
    const drop = (event: DragEvent) => {
      event.preventDefault();
      event.stopPropagation();
      el.classList.remove('pane-chrome__header-drop--over');
      const s = useAppStore.getState();
      const tab = droppedEditorTab(event.dataTransfer, s.draggingEditorTab);
      if (tab) {
        void moveEditorTabAsking(tab.sourcePaneId, tab.editorPath, paneId, 'right');
        s.setDraggingEditorTab(null);
        markPaneDropHandled();
        return;
      }
      const dragged = draggedPaneId(event.dataTransfer);
      if (!dragged || dragged === paneId) return;
      if (containsLeaf(s.workspaceLayout, dragged)) swapPanesInWorkspace(dragged, paneId);
      else movePaneByDrag(dragged, paneId, 'right');
      markPaneDropHandled();
    };
    const noMenu = (event: Event) => event.preventDefault();
    const stopListening = listenForDrops(el, { dragenter: over, dragover: over, dragleave: leave, drop });
    el.addEventListener('contextmenu', noMenu);
    return () => {
      stopListening();
      el.removeEventListener('contextmenu', noMenu);
    };
  }, [paneId]);
  return <div ref={overlay} className="pane-chrome__header-drop" />;
}
