/** The assistant's agent settings record: the assistant owns it, the account carries it. */
export const AGENT_SETTINGS_KEY = 'vantrel.v2.agentSettings';

/** Local-storage keys that travel with the account, in this order. */
export const SYNCED_KEYS = [
  'vantrel.savedWorkspaces.v1',
  'vantrel.v2.terminalPrefs',
  'vantrel.v2.customTerminalThemes',
  'vantrel.v2.openrouterModels',
  AGENT_SETTINGS_KEY,
  'vantrel.v2.collabSoundEnabled',
  'vantrel.aiPanelWidth',
  'vantrel.aiSelection',
  'vantrel.aiChatMode',
] as const;

export type SyncedKey = (typeof SYNCED_KEYS)[number];

/** Fired on window after every write or removal of a synced key; detail is { key }. */
export const PREF_CHANGED_EVENT = 'vantrel:pref-changed';

export interface PrefChangedDetail {
  key: SyncedKey;
}

const syncedKeys: ReadonlySet<string> = new Set(SYNCED_KEYS);
let installed = false;

function notify(key: string): void {
  if (!syncedKeys.has(key)) return;
  try {
    window.dispatchEvent(new CustomEvent<PrefChangedDetail>(PREF_CHANGED_EVENT, { detail: { key: key as SyncedKey } }));
  } catch {
    // A listener's failure must not fail the storage write that already happened.
  }
}

/**
 * Wraps local storage so that every change of a synced key is announced; once per page.
 * The wrappers sit on the storage prototype: assigning a member on a storage object would store
 * an item of that name instead of replacing the method.
 */
export function installPrefChangeTracking(): void {
  if (installed || typeof window === 'undefined') return;
  installed = true;
  const local = window.localStorage;
  const proto = Object.getPrototypeOf(local) as Storage;
  const setItem = proto.setItem;
  const removeItem = proto.removeItem;
  proto.setItem = function (this: Storage, key: string, value: string) {
    setItem.call(this, key, value);
    if (this === local) notify(key);
  };
  proto.removeItem = function (this: Storage, key: string) {
    removeItem.call(this, key);
    if (this === local) notify(key);
  };
}
