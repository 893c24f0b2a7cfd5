/** Default address of new browser tabs; kept on this device only. */
export const BROWSER_DEFAULT_URL_STORAGE_KEY = 'vantrel.v2.browserDefaultUrl';

export const BROWSER_DEFAULT_FALLBACK = 'https://duckduckgo.com/';

/** The plugin marketplace web page, opened by the home dock's Marketplace item. */
export const PLUGIN_MARKETPLACE_URL = 'https://plugins.vantrel.app/';

const KEEPS_SCHEME = /^(https?:\/\/|about:|data:)/i;
const STORABLE_PROTOCOLS = new Set(['http:', 'https:', 'about:']);
// "ftp://host" would otherwise pass as the https address "https://ftp://host".
const OWN_AUTHORITY_SCHEME = /^([a-z][a-z0-9+.-]*:)\/\//i;

/** What the user typed, as an address: bare host names and paths are taken as HTTPS. */
export function normalizeBrowserUrl(text: string): string {
  const trimmed = text.trim();
  if (!trimmed) return BROWSER_DEFAULT_FALLBACK;
  return KEEPS_SCHEME.test(trimmed) ? trimmed : `https://${trimmed}`;
}

/** Whether the text, once normalised, is an address a new tab may open. */
function isStorable(text: string): boolean {
  const written = OWN_AUTHORITY_SCHEME.exec(text.trim());
  if (written && !STORABLE_PROTOCOLS.has(written[1].toLowerCase())) return false;
  try {
    return STORABLE_PROTOCOLS.has(new URL(normalizeBrowserUrl(text)).protocol);
  } catch {
    return false;
  }
}

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function readBrowserDefaultUrl(): string {
  try {
    const stored = storage()?.getItem(BROWSER_DEFAULT_URL_STORAGE_KEY);
    if (!stored) return BROWSER_DEFAULT_FALLBACK;
    const normalized = normalizeBrowserUrl(stored);
    return isStorable(stored) ? normalized : BROWSER_DEFAULT_FALLBACK;
  } catch {
    return BROWSER_DEFAULT_FALLBACK;
  }
}

/** Empty text clears the setting; an address of another scheme is ignored. */
export function writeBrowserDefaultUrl(text: string): void {
  const store = storage();
  if (!store) return;
  const trimmed = text.trim();
  try {
    if (!trimmed) {
      store.removeItem(BROWSER_DEFAULT_URL_STORAGE_KEY);
      return;
    }
    const normalized = normalizeBrowserUrl(trimmed);
    if (isStorable(trimmed)) store.setItem(BROWSER_DEFAULT_URL_STORAGE_KEY, normalized);
  } catch {
    // A full or blocked storage keeps the previous default.
  }
}
