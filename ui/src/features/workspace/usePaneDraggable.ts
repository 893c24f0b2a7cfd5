import { draggable } from '@atlaskit/pragmatic-drag-and-drop/element/adapter';
import { disableNativeDragPreview } from '@atlaskit/pragmatic-drag-and-drop/element/disable-native-drag-preview';
import { useEffect, type RefObject } from 'react';
import { clearDraggingSoon, PANE_ID_TYPE, paneDropHandledRecently } from './paneDragData';
import { dropPaneAtPoint } from './paneDropFallback';

type DraggableArgs = Parameters<typeof draggable>[0];

/** A tab drags with the native ghost of itself. */
const TAB_DRAG: Pick<DraggableArgs, 'canDrag' | 'onGenerateDragPreview'> = {};

/**
 * A header drag shows no ghost, and does not start in the title field so that its text can be
 * selected. The library's blank drag image is made when the app loads: an image that is not yet
 * decoded when the drag begins crashes the web process.
 */
const HEADER_DRAG: Pick<DraggableArgs, 'canDrag' | 'onGenerateDragPreview'> = {
  canDrag: ({ input }) => !document.elementFromPoint(input.clientX, input.clientY)?.closest('input, textarea, [contenteditable="true"]'),
  onGenerateDragPreview: ({ nativeSetDragImage }) => disableNativeDragPreview({ nativeSetDragImage }),
};

/**
 * Makes a tab or a pane header drag its pane, with the pane id in the native drag data. A header
 * drag released where no drop handler took it (the web view does not deliver every drop) is
 * placed by its release point; the library reports the drop before the page's drop handlers
 * run, so that look waits for the next task.
 */
export function usePaneDraggable(
  element: RefObject<HTMLElement | null>,
  paneId: string,
  enabled: boolean,
  setDragging: (id: string | null) => void,
  source: 'tab' | 'header' = 'tab',
) {
  useEffect(() => {
    const el = element.current;
    if (!el || !enabled) return;
    return draggable({
      element: el,
      ...(source === 'header' ? HEADER_DRAG : TAB_DRAG),
      getInitialData: () => ({ type: 'vantrel-pane', paneId }),
      getInitialDataForExternal: () => ({ 'text/plain': paneId, [PANE_ID_TYPE]: paneId }),
      onDragStart: () => setDragging(paneId),
      onDrop: ({ location }) => {
        const { clientX, clientY } = location.current.input;
        if (source === 'header') setTimeout(() => paneDropHandledRecently() || dropPaneAtPoint(paneId, clientX, clientY), 0);
        clearDraggingSoon();
      },
    });
  }, [element, paneId, enabled, setDragging, source]);
}
