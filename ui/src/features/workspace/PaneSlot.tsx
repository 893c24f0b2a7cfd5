import { useLayoutEffect, useRef } from 'react';
import { paneContainer } from './paneContainers';

/** The place where a pane shows: it holds the pane's container while it is mounted. */
export function PaneSlot({ paneId }: { paneId: string }) {
  const slot = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const element = slot.current;
    if (!element) return;
    const container = paneContainer(paneId);
    element.appendChild(container);
    return () => {
      if (container.parentNode === element) element.removeChild(container);
    };
  }, [paneId]);
  return <div ref={slot} className="workspace-pane-slot" />;
}
