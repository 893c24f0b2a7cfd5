import { useEffect, useRef, useState } from 'react';
import { listenForDrops } from '../../lib/dropListeners';
import { useAppStore } from '../../store/useAppStore';
import { leftElement, markPaneDropHandled } from './paneDragData';
import { containsLeaf } from '../../model/splitLayout';
import { detachPaneFromWorkspace } from './workspaceCommands';
import { stripDragged } from './tabStripDrag';

const store = useAppStore.getState;

/** Where a pane of the shown split is dropped to become a tab of its own again. */
export function DetachZone() {
  const shown = useAppStore((s) => s.draggingPaneId !== null && containsLeaf(s.workspaceLayout, s.draggingPaneId));
  const [over, setOver] = useState(false);
  const zone = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = zone.current;
    if (!el) return;
    const accept = (event: DragEvent) => {
      const dragged = stripDragged(event.dataTransfer);
      if (!dragged || !containsLeaf(store().workspaceLayout, dragged)) return;
      event.preventDefault();
      event.stopPropagation();
      setOver(true);
    };
    const leave = (event: DragEvent) => leftElement(el, event) && setOver(false);
    const drop = (event: DragEvent) => {
      event.preventDefault();
      event.stopPropagation();
      setOver(false);
      const dragged = stripDragged(event.dataTransfer);
      if (!dragged || !containsLeaf(store().workspaceLayout, dragged)) return;
      detachPaneFromWorkspace(dragged);
      markPaneDropHandled();
      store().setDraggingPaneId(null);
    };
    return listenForDrops(el, { dragenter: accept, dragover: accept, dragleave: leave, drop });
  }, [shown]);
  if (!shown) return null;
  return (
    <div
      ref={zone}
      className={`workspace-tabs__detach-drop${over ? ' is-active' : ''}`}
      aria-label="Detach from workspace"
      title="Drag a pane here to remove it from the workspace split"
    >
      Detach
    </div>
  );
}
