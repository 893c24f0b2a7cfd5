import { pushToast } from '../../lib/uiFeedback';

// The shell loads the page again at "?recovered=<reason>" when the page's web process ended
// unasked; the sessions the old page had open were ended with it.
const RECOVERED_PARAM = 'recovered';

const NOTICES: Readonly<Record<string, string>> = {
  crashed: 'The window stopped unexpectedly and was loaded again. Its terminal and file sessions were closed.',
  memory: 'The window ran out of memory and was loaded again. Its terminal and file sessions were closed.',
};

/** What to tell the user about a page loaded at `search` after its web process ended; null for a normal start. */
export function pageRecoveryNotice(search: string): string | null {
  const reason = new URLSearchParams(search).get(RECOVERED_PARAM);
  return reason !== null && Object.hasOwn(NOTICES, reason) ? NOTICES[reason] : null;
}

/** Tells the user why the page started again; the reason leaves the address, so a later reload says nothing. */
export function announcePageRecovery(): void {
  const notice = pageRecoveryNotice(window.location.search);
  if (notice === null) return;
  const url = new URL(window.location.href);
  url.searchParams.delete(RECOVERED_PARAM);
  window.history.replaceState(window.history.state, '', `${url.pathname}${url.search}${url.hash}`);
  pushToast(notice, { tone: 'warning', duration: 0 });
}
