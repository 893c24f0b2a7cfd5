import { normalizeBrowserUrl, readBrowserDefaultUrl } from './browserSettings';

/** What the address field's text opens: empty text opens the stored default address. */
export function addressFromInput(text: string): string {
  return text.trim() === '' ? readBrowserDefaultUrl() : normalizeBrowserUrl(text);
}

/**
 * The address the native view must be sent to, or null when it already shows it. Addresses the
 * view reported itself are settled and cause no second navigation.
 */
export function navigationTarget(currentUrl: string, settledUrl: string): string | null {
  return currentUrl === settledUrl ? null : currentUrl;
}

/** The host named in the blocked notice; the whole address when it does not parse. */
export function blockedHost(url: string): string {
  try {
    return new URL(url).host || url;
  } catch {
    return url;
  }
}

/**
 * Our page's content-security policy lets frames load https pages only (frame-src 'self' https:),
 * so an http page would leave the frame blank: it gets the notice instead.
 */
const FRAMEABLE_PROTOCOLS = new Set(['https:', 'about:']);

export function ownPolicyBlocksFrame(url: string): boolean {
  try {
    return !FRAMEABLE_PROTOCOLS.has(new URL(url).protocol);
  } catch {
    return true;
  }
}
