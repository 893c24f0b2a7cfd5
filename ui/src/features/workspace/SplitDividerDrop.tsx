import { useEffect, useRef, useState } from 'react';
import { listenForDrops } from '../../lib/dropListeners';
import { useAppStore } from '../../store/useAppStore';
import { draggedPaneId, leftElement } from './paneDragData';
import { containsLeaf, leafCount } from '../../model/splitLayout';
import { toggleSplitOrientation } from './workspaceCommands';

/** The bar between two panes; dropping one of the two on it turns the split. */
export function SplitDividerDrop({ axis }: { axis: 'vertical' | 'horizontal' }) {
  const canSwap = useAppStore((s) => {
    const tree = s.workspaceLayout;
    return s.draggingPaneId !== null && leafCount(tree) === 2 && containsLeaf(tree, s.draggingPaneId);
  });
  const [over, setOver] = useState(false);
  const element = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const el = element.current;
    if (!el || !canSwap) return;
    const accept = (event: DragEvent) => {
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'move';
      setOver(true);
    };
    const leave = (event: DragEvent) => {
      if (leftElement(el, event)) setOver(false);
    };
    const drop = (event: DragEvent) => {
      event.preventDefault();
      setOver(false);
      const s = useAppStore.getState();
      const id = draggedPaneId(event.dataTransfer);
      if (id && leafCount(s.workspaceLayout) === 2 && containsLeaf(s.workspaceLayout, id)) {
        toggleSplitOrientation();
        s.setDraggingPaneId(null);
      }
    };
    const stopListening = listenForDrops(el, { dragenter: accept, dragover: accept, dragleave: leave, drop });
    return () => {
      stopListening();
      setOver(false);
    };
  }, [canSwap]);

  const classes = ['workspace-split__divider'];
  if (axis === 'horizontal') classes.push('workspace-split__divider--h');
  if (canSwap) classes.push('workspace-split__divider--swap');
  if (canSwap && over) classes.push('workspace-split__divider--swap-over');
  return (
    <div
      ref={element}
      className={classes.join(' ')}
      aria-hidden={canSwap ? undefined : true}
      title={canSwap ? 'Drop tab here to swap split orientation' : undefined}
    />
  );
}
