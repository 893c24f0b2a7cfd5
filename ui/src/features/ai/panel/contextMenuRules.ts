// What the "+" menu shows after an item has added something, and for how long.
export type ContextMenuItem = 'image' | 'directory' | 'file' | 'path';

export const CONFIRMATION_TEXT: Record<ContextMenuItem, string> = {
  image: 'Image attached',
  directory: 'Directory added',
  file: 'File added',
  path: '✓',
};

export const CONFIRMATION_MS = 620;

/** The path field's Load takes a path and waits for the adder in flight. */
export const canLoadPath = (path: string, busy: boolean) => !busy && path.trim() !== '';
