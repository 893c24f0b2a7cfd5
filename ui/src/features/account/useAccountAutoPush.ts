import { useEffect } from 'react';
import { ACCOUNT_DIRTY_EVENT } from '../../lib/accountDirty';
import { PREF_CHANGED_EVENT } from '../../lib/prefChangeTracking';
import { WINDOW_CLOSING_EVENT, type WindowClosingDetail } from '../../lib/windowClosing';
import { getStatus, pull, push } from './account';
import { AutoPushScheduler } from './autoPush';

export const SESSION_PULLED_KEY = 'vantrel.account.session-pulled';

async function signedIn(): Promise<boolean> {
  try {
    return (await getStatus()).loggedIn === true;
  } catch {
    return false;
  }
}

function firstMountInWindow(): boolean {
  try {
    if (sessionStorage.getItem(SESSION_PULLED_KEY)) return false;
    sessionStorage.setItem(SESSION_PULLED_KEY, '1');
    return true;
  } catch {
    return false;
  }
}

// Once per window: the reload a pull causes finds the session key and does not pull again.
async function initialPull(): Promise<void> {
  if (!(await signedIn())) return;
  const answer = await pull().catch(() => null);
  if (answer && (answer.loggedOut || (answer.ok && answer.changed))) window.location.reload();
}

/** Pulls once per window, then pushes 3.5 s after the last change of synchronised data, or as the window closes. */
export function useAccountAutoPush(): void {
  useEffect(() => {
    const scheduler = new AutoPushScheduler({ isSignedIn: signedIn, push });
    if (firstMountInWindow()) void initialPull().finally(() => scheduler.markInitialPullDone());
    else scheduler.markInitialPullDone();
    // A change made in the last seconds before the window closes goes out before it does.
    const closing = (event: Event) => (event as CustomEvent<WindowClosingDetail>).detail.waitFor(scheduler.flush());
    window.addEventListener(PREF_CHANGED_EVENT, scheduler.changed);
    window.addEventListener(ACCOUNT_DIRTY_EVENT, scheduler.changed);
    window.addEventListener(WINDOW_CLOSING_EVENT, closing);
    return () => {
      window.removeEventListener(PREF_CHANGED_EVENT, scheduler.changed);
      window.removeEventListener(ACCOUNT_DIRTY_EVENT, scheduler.changed);
      window.removeEventListener(WINDOW_CLOSING_EVENT, closing);
      scheduler.stop();
    };
  }, []);
}
