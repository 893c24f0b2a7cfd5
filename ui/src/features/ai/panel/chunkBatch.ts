// A provider sends a streaming reply in far more chunks than the screen shows frames: the
// panel takes them together, once per frame, and at once before any other change of its list.

export interface ChunkBatch {
  add(text: string): void;
  /** Hands on what waits now, so that a change made after it comes after the text. */
  flush(): void;
}

type Schedule = (run: () => void) => () => void;

const nextFrame: Schedule = (run) => {
  const id = requestAnimationFrame(run);
  return () => cancelAnimationFrame(id);
};

export function batchChunks(apply: (text: string) => void, schedule: Schedule = nextFrame): ChunkBatch {
  let pending = '';
  let cancel: (() => void) | null = null;
  const flush = () => {
    cancel?.();
    cancel = null;
    const text = pending;
    pending = '';
    if (text) apply(text);
  };
  return {
    add(text) {
      pending += text;
      cancel ??= schedule(flush);
    },
    flush,
  };
}
