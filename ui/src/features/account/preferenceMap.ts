import { AGENT_SETTINGS_KEY, SYNCED_KEYS } from '../../lib/prefChangeTracking';
import { notePulledPermissionMode, PULLED_PERMISSION_MODE_KEY, readPulledPermissionMode } from '../../lib/pulledPermissionMode';
import { agentSettingsToPush, guardPulledAgentSettings } from './agentModeGuard';
import { isEmptyWorkspaceList, mergeSavedWorkspaces } from './savedWorkspaceMerge';

export const SAVED_WORKSPACES_KEY = 'vantrel.savedWorkspaces.v1';
export const ACCOUNT_OWNER_KEY = 'vantrel.account.owner';
/** Account-scoped but never synchronised: wiped with the account's data. */
export const LOCAL_ACCOUNT_KEYS = ['vantrel.aiHistory.v1', 'vantrel.aiHistory.active', PULLED_PERMISSION_MODE_KEY] as const;

export type PreferenceMap = Record<string, string>;

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** The stored text of each synchronised key that has one, in their order. */
export function collectPreferenceMap(): PreferenceMap {
  const map: PreferenceMap = {};
  for (const key of SYNCED_KEYS) {
    const value = read(key);
    if (value !== null) map[key] = value;
  }
  return map;
}

/**
 * What a push sends: an empty local workspace list never overwrites the server's copy, and a
 * pulled permission mode still waiting for this user's answer stays the account's.
 */
export function preferenceMapToPush(): PreferenceMap {
  const map = collectPreferenceMap();
  if (isEmptyWorkspaceList(map[SAVED_WORKSPACES_KEY])) delete map[SAVED_WORKSPACES_KEY];
  const agentSettings = map[AGENT_SETTINGS_KEY];
  if (agentSettings !== undefined) map[AGENT_SETTINGS_KEY] = agentSettingsToPush(agentSettings, readPulledPermissionMode());
  return map;
}

function nextValue(key: string, stored: string | null, incoming: string): string {
  if (key === SAVED_WORKSPACES_KEY) return mergeSavedWorkspaces(stored, incoming);
  if (key !== AGENT_SETTINGS_KEY) return incoming;
  const { next, heldMode } = guardPulledAgentSettings(stored, incoming);
  if (heldMode) notePulledPermissionMode(heldMode);
  return next;
}

/** Writes a pulled map's synchronised keys (workspaces merged); true when anything changed. */
export function applyPreferenceMap(prefs: unknown): boolean {
  if (!prefs || typeof prefs !== 'object' || Array.isArray(prefs)) return false;
  const incoming = prefs as Record<string, unknown>;
  let changed = false;
  for (const key of SYNCED_KEYS) {
    if (!Object.prototype.hasOwnProperty.call(incoming, key)) continue;
    const value = incoming[key];
    if (typeof value !== 'string') continue;
    const stored = read(key);
    const next = nextValue(key, stored, value);
    if (next === stored) continue;
    try {
      localStorage.setItem(key, next);
      changed = true;
    } catch {
      // Quota or private mode: this key keeps its value.
    }
  }
  return changed;
}

function removeEach(keys: readonly string[]): void {
  for (const key of keys) {
    try {
      localStorage.removeItem(key);
    } catch {
      // The other keys go all the same.
    }
  }
}

/** The account's local data; the owner stamp stays, so the next account is asked about it. */
export function clearAccountPreferences(): void {
  removeEach([...SYNCED_KEYS, ...LOCAL_ACCOUNT_KEYS]);
}

export function clearAccountScopedLocalStorage(): void {
  removeEach([...SYNCED_KEYS, ...LOCAL_ACCOUNT_KEYS, ACCOUNT_OWNER_KEY]);
}

export function stampAccountOwner(owner: string): void {
  try {
    localStorage.setItem(ACCOUNT_OWNER_KEY, owner);
  } catch {
    // Unstamped, the next pull tries again.
  }
}

export function storedAccountOwner(): string {
  return read(ACCOUNT_OWNER_KEY) ?? '';
}

const asciiLower = (text: string) => text.replace(/[A-Z]/g, (letter) => letter.toLowerCase());

/** E-mail owners compare without ASCII case; other letters stay as they are. */
export function sameOwner(a: string, b: string): boolean {
  return asciiLower(a) === asciiLower(b);
}

/**
 * True when this device's account data is stamped for an account other than `email`: nothing
 * may be pulled, stamped or pushed until the user has said what becomes of that data.
 */
export function ownedByAnotherAccount(email: string): boolean {
  const stored = storedAccountOwner();
  return stored !== '' && email !== '' && !sameOwner(stored, email);
}

/**
 * Stamps the local account data with the signed-in e-mail; data of another account is wiped
 * first. A device never stamped adopts its data for the account. True when a switch wiped.
 */
export function reconcileAccountOwner(owner: string): boolean {
  if (!owner) return false;
  const stored = storedAccountOwner();
  if (sameOwner(stored, owner)) return false;
  const wiped = stored !== '';
  if (wiped) clearAccountScopedLocalStorage();
  stampAccountOwner(owner);
  return wiped;
}
