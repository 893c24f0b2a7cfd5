import { z } from 'zod';
import { randomId } from '../../lib/randomId';
import { storedSnapshotSchema, type WorkspaceSnapshot } from './workspaceSnapshot';
import { logWarn, logError } from '../../lib/log';

export const SAVED_WORKSPACES_STORAGE_KEY = 'vantrel.savedWorkspaces.v1';
export const SAVED_WORKSPACES_CHANGED_EVENT = 'vantrel-saved-workspaces-changed';

const itemSchema = z.object({
  id: z.string().min(1),
  name: z.string().min(1),
  savedAt: z.string().min(1),
  lastUsedAt: z.string().optional(),
  snapshot: storedSnapshotSchema,
});

export type SavedWorkspaceItem = z.infer<typeof itemSchema>;
export type AppendResult = 'created' | 'overwritten' | 'conflict' | 'failed';

const now = () => new Date().toISOString();
const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * The stored list as it is, elements this version cannot read included: another version (or
 * the account sync) may have written them, and every write hands them back unchanged.
 */
function readStoredList(): unknown[] {
  let text: string | null;
  try {
    text = window.localStorage.getItem(SAVED_WORKSPACES_STORAGE_KEY);
  } catch {
    return [];
  }
  if (!text) return [];
  let root: unknown;
  try {
    root = JSON.parse(text);
  } catch {
    logWarn('savedWorkspaces', 'root JSON.parse failed; keeping empty list');
    return [];
  }
  if (!Array.isArray(root)) {
    logWarn('savedWorkspaces', 'root is not an array; keeping empty list');
    return [];
  }
  return root;
}

/** Stores the whole list and tells the open lists; false when storage refused the write. */
function writeStoredList(list: unknown[]): boolean {
  try {
    window.localStorage.setItem(SAVED_WORKSPACES_STORAGE_KEY, JSON.stringify(list));
  } catch (error) {
    logError('savedWorkspaces', 'write failed', error);
    return false;
  }
  window.dispatchEvent(new Event(SAVED_WORKSPACES_CHANGED_EVENT));
  return true;
}

function validItems(list: readonly unknown[]): SavedWorkspaceItem[] {
  const items: SavedWorkspaceItem[] = [];
  for (const element of list) {
    const parsed = itemSchema.safeParse(element);
    if (parsed.success) items.push(parsed.data);
  }
  return items;
}

const recency = (item: SavedWorkspaceItem) => item.lastUsedAt ?? item.savedAt;

/** The valid saved workspaces, most recently used or saved first. */
export function readSavedWorkspaces(): SavedWorkspaceItem[] {
  const list = readStoredList();
  const items = validItems(list);
  const dropped = list.length - items.length;
  if (dropped > 0) logWarn('savedWorkspaces', `dropped ${dropped} malformed entries during load`);
  return items.sort((a, b) => (recency(a) < recency(b) ? 1 : recency(a) > recency(b) ? -1 : 0));
}

/** Changes the stored element of that id in place, keeping the keys this version does not know. */
function patchStored(id: string, patch: (element: Record<string, unknown>) => Record<string, unknown>): boolean {
  const list = readStoredList().map((element) => (isRecord(element) && element.id === id ? patch(element) : element));
  return writeStoredList(list);
}

/** Saves a layout under a name; a name taken (in any case) asks for `overwrite`. */
export function appendSavedWorkspace(name: string, snapshot: WorkspaceSnapshot, options: { overwrite?: boolean } = {}): AppendResult {
  const trimmed = name.trim();
  if (!trimmed) return 'created';
  const list = readStoredList();
  const existing = validItems(list).find((item) => item.name.trim().toLowerCase() === trimmed.toLowerCase());
  const at = now();
  if (existing) {
    if (!options.overwrite) return 'conflict';
    return patchStored(existing.id, (element) => ({ ...element, snapshot, savedAt: at, lastUsedAt: at })) ? 'overwritten' : 'failed';
  }
  const item: SavedWorkspaceItem = { id: randomId(), name: trimmed, savedAt: at, lastUsedAt: at, snapshot };
  return writeStoredList([...list, item]) ? 'created' : 'failed';
}

/** Renames (a non-empty trimmed name) and/or replaces the snapshot, which dates the change. */
export function updateSavedWorkspace(id: string, patch: { name?: string; snapshot?: WorkspaceSnapshot }): boolean {
  const name = patch.name?.trim();
  return patchStored(id, (element) => ({
    ...element,
    ...(name ? { name } : {}),
    ...(patch.snapshot ? { snapshot: patch.snapshot, savedAt: now() } : {}),
  }));
}

export function removeSavedWorkspace(id: string): boolean {
  return writeStoredList(readStoredList().filter((element) => !(isRecord(element) && element.id === id)));
}

/** Marks the item as just used, which moves it to the top of the lists. */
export function touchSavedWorkspace(id: string): boolean {
  return patchStored(id, (element) => ({ ...element, lastUsedAt: now() }));
}
