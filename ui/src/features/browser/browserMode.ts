import { isGuiHost } from '../../lib/ipc';

/**
 * native: the page lives in a child web view of the shell, held over the pane.
 * frame: a shell without child views; pages load in a frame after the framing check.
 * preview: the UI in a plain browser; the frame loads pages directly.
 */
export type BrowserMode = 'native' | 'frame' | 'preview';

/** Decided from what the shell reports it can do, never from the user agent. */
export function browserMode(): BrowserMode {
  if (!isGuiHost()) return 'preview';
  return window.__VANTREL_IPC__?.capabilities?.childWebViews ? 'native' : 'frame';
}
