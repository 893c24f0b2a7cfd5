/** The drag listeners of one drop target, by event name; only the drop is required. */
export interface DropListeners {
  dragenter?: (event: DragEvent) => void;
  dragover?: (event: DragEvent) => void;
  dragleave?: (event: DragEvent) => void;
  drop: (event: DragEvent) => void;
}

/** Attaches the listeners to the target; the returned function takes them off again. */
export function listenForDrops(target: EventTarget, listeners: DropListeners): () => void {
  const attached = Object.entries(listeners) as [keyof DropListeners, EventListener][];
  for (const [type, listener] of attached) target.addEventListener(type, listener);
  return () => {
    for (const [type, listener] of attached) target.removeEventListener(type, listener);
  };
}
