type Item = Record<string, unknown>;

function parseList(raw: string | null | undefined): unknown[] {
  if (typeof raw !== 'string') return [];
  try {
    const value: unknown = JSON.parse(raw);
    return Array.isArray(value) ? value : [];
  } catch {
    return [];
  }
}

function recency(item: Item): string {
  if (typeof item.lastUsedAt === 'string' && item.lastUsedAt !== '') return item.lastUsedAt;
  return typeof item.savedAt === 'string' ? item.savedAt : '';
}

function idOf(item: unknown): string | null {
  if (!item || typeof item !== 'object') return null;
  const id = (item as Item).id;
  return typeof id === 'string' && id !== '' ? id : null;
}

/**
 * Saved workspaces of both sides, one per id, the more recently used winning (the incoming one
 * on a tie); an empty local list takes the incoming text as it came.
 */
export function mergeSavedWorkspaces(localRaw: string | null | undefined, incomingRaw: string): string {
  const local = parseList(localRaw);
  if (local.length === 0) return incomingRaw;
  const kept = new Map<string, Item>();
  for (const item of [...parseList(incomingRaw), ...local]) {
    const id = idOf(item);
    if (id === null) continue;
    const held = kept.get(id);
    if (!held || recency(item as Item) > recency(held)) kept.set(id, item as Item);
  }
  return JSON.stringify([...kept.values()]);
}

/** Missing, unreadable or an array without items: such a list is never pushed. */
export function isEmptyWorkspaceList(raw: string | null | undefined): boolean {
  if (typeof raw !== 'string') return true;
  try {
    const value: unknown = JSON.parse(raw);
    return Array.isArray(value) && value.length === 0;
  } catch {
    return true;
  }
}
