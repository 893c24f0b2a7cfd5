import { isNativeShell, listenBridge } from '../../lib/ipc';
import type { Unsubscribe } from '../../types/api';
import { closeWindowAsking } from './closeWindowAsking';

// The shell's name for a close of the window from outside the page (the window manager's).
// While the page listens, the shell leaves the window open and the page closes it itself.
export const CLOSE_REQUESTED_EVENT = 'window:close-requested';

/** Answers the shell's close requests with the page's own questions; returns the stop. */
export function answerWindowCloseRequests(): Unsubscribe {
  if (!isNativeShell()) return () => undefined;
  return listenBridge(CLOSE_REQUESTED_EVENT, () => {
    closeWindowAsking().catch((error: unknown) => console.error('[window] closing failed:', error));
  });
}
