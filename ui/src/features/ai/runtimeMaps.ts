// The two per-conversation maps of the runtime (tasks, plans), stored as one JSON object each.

function readObject(storage: Storage, key: string): Record<string, unknown> | null {
  try {
    const stored: unknown = JSON.parse(storage.getItem(key) ?? 'null');
    if (stored && typeof stored === 'object' && !Array.isArray(stored) && Object.keys(stored).length > 0) return stored as Record<string, unknown>;
  } catch {
    // Unreadable counts as empty.
  }
  return null;
}

/** The current map; else the legacy one, written under the current key once. */
export function readConversationMap<T>(storage: Storage, key: string, legacyKey: string): Record<string, T> {
  const current = readObject(storage, key);
  if (current) return current as Record<string, T>;
  const legacy = readObject(storage, legacyKey);
  if (!legacy) return {};
  try {
    storage.setItem(key, JSON.stringify(legacy));
  } catch {
    // Read from the legacy key again next time.
  }
  return legacy as Record<string, T>;
}

export function writeConversationMap<T>(storage: Storage, key: string, map: Record<string, T>): void {
  storage.setItem(key, JSON.stringify(map));
}
