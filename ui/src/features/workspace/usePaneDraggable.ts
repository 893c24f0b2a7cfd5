import { draggable } from '@atlaskit/pragmatic-drag-and-drop/element/adapter';
import { useEffect, type RefObject } from 'react';
import { clearDraggingSoon, PANE_ID_TYPE } from './paneDragData';

/** Makes a tab element drag its pane, with the pane id in the native drag data. */
export function usePaneDraggable(element: RefObject<HTMLElement | null>, paneId: string, enabled: boolean, setDragging: (id: string | null) => void) {
  useEffect(() => {
    const el = element.current;
    if (!el || !enabled) return;
    return draggable({
      element: el,
      getInitialData: () => ({ type: 'vantrel-pane', paneId }),
      getInitialDataForExternal: () => ({ 'text/plain': paneId, [PANE_ID_TYPE]: paneId }),
      onDragStart: () => setDragging(paneId),
      onDrop: () => clearDraggingSoon(),
    });
  }, [element, paneId, enabled, setDragging]);
}
