import { isGuiHost } from '../ipc';
import type { Unsubscribe } from '../../types/api';

// Local-storage keys of the preview surface; the native bridge never uses them.
export const PREVIEW_HOSTS_KEY = 'vantrel-v2-dev-hosts';
export const PREVIEW_CRED_PREFIX = 'vantrel-v2-cred-';
export const PREVIEW_ACCOUNT_KEY = 'vantrel-v2-dev-account';
export const PREVIEW_ACCOUNT_DATA_KEY = 'vantrel-v2-dev-account-data';
export const PREVIEW_AIKEY_PREFIX = 'vantrel-v2-dev-aikey-';

export const SECRETS_REFUSED = 'Secrets are kept by the native backend, never in page storage';
export const NOT_IN_BROWSER = 'not available in browser';

export const noop = () => undefined;
export const noopRemover = (): Unsubscribe => noop;

/** The parsed value under `key`; undefined when absent or not JSON. */
export function readJson(key: string): unknown {
  try {
    const raw = window.localStorage.getItem(key);
    return raw === null ? undefined : JSON.parse(raw);
  } catch {
    return undefined;
  }
}

export function writeJson(key: string, value: unknown): void {
  window.localStorage.setItem(key, JSON.stringify(value));
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Under the GUI host the backend's encrypted store holds secrets; the page's storage never does. */
export function pageSecretsAllowed(): boolean {
  return !isGuiHost();
}
