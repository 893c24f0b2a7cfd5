import type { AccountApi } from '../../types/api';
import { isRecord, PREVIEW_ACCOUNT_DATA_KEY, PREVIEW_ACCOUNT_KEY, readJson, writeJson } from './storage';

const PREVIEW_API_BASE_URL = 'http://127.0.0.1:8787';

/** An account kept in local storage: signing in needs no password and keeps none. */
export function previewAccount(): AccountApi {
  return {
    status: async () => {
      const stored = readJson(PREVIEW_ACCOUNT_KEY);
      const signedIn = isRecord(stored);
      return {
        loggedIn: signedIn,
        email: signedIn && typeof stored.email === 'string' ? stored.email : null,
        username: signedIn && typeof stored.username === 'string' ? stored.username : null,
        apiBaseUrl: PREVIEW_API_BASE_URL,
      };
    },
    setApiBaseUrl: async (url) => ({ ok: true, apiBaseUrl: url }),
    register: async (email, _password, username) => {
      writeJson(PREVIEW_ACCOUNT_KEY, { email, username });
      return { ok: true, email };
    },
    login: async (email) => {
      writeJson(PREVIEW_ACCOUNT_KEY, { email });
      return { ok: true, email };
    },
    logout: async () => {
      window.localStorage.removeItem(PREVIEW_ACCOUNT_KEY);
      return { ok: true };
    },
    changePassword: async () => ({ error: 'Accounts are not available in browser preview' }),
    deleteAccount: async () => {
      window.localStorage.removeItem(PREVIEW_ACCOUNT_KEY);
      return { ok: true };
    },
    wsUrl: async () => null,
    pull: async () => {
      const stored = readJson(PREVIEW_ACCOUNT_DATA_KEY);
      return isRecord(stored)
        ? { ok: true, preferences: stored as Record<string, string> }
        : { ok: true, preferences: {}, empty: true };
    },
    push: async (preferences) => {
      writeJson(PREVIEW_ACCOUNT_DATA_KEY, preferences);
      return { ok: true, version: 1 };
    },
    verifyEmail: async () => ({ ok: true }),
    resendVerification: async () => ({ ok: true }),
    removeLocalData: async () => ({ ok: true }),
  };
}
