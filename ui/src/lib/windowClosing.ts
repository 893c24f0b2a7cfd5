/** Fired on window just before the window closes; listeners hand back work through `waitFor`. */
export const WINDOW_CLOSING_EVENT = 'vantrel:window-closing';

/** The longest a close waits for that work: an unreachable service never holds the window. */
export const WINDOW_CLOSING_LIMIT_MS = 5000;

export interface WindowClosingDetail {
  waitFor(work: Promise<unknown>): void;
}

/**
 * Tells the page that its window is about to close and waits for the work its listeners hand
 * back (a pending push, say), at most `limitMs`; a failure in that work never keeps it open.
 */
export async function announceWindowClosing(limitMs = WINDOW_CLOSING_LIMIT_MS, events: EventTarget = window): Promise<void> {
  const work: Promise<unknown>[] = [];
  const detail: WindowClosingDetail = { waitFor: (promise) => work.push(promise.catch(() => undefined)) };
  try {
    events.dispatchEvent(new CustomEvent(WINDOW_CLOSING_EVENT, { detail }));
  } catch {
    // A listener that throws hands back nothing; the others' work is still waited for.
  }
  if (work.length === 0) return;
  let timer: ReturnType<typeof setTimeout> | undefined;
  await Promise.race([Promise.all(work), new Promise<void>((resolve) => (timer = setTimeout(resolve, limitMs)))]);
  clearTimeout(timer);
}
