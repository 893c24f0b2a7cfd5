export const AGENT_MEMORY_KEY_PREFIX = 'vantrel.v2.agentMemory.';
const MAX_ENTRIES = 50;
const MAX_ENTRY_CHARS = 500;
const MAX_TOTAL_CHARS = 6000;
const DUPLICATE_PREFIX = 80;

export interface PersistentMemoryEntry {
  text: string;
  at: string;
}

export function loadPersistentMemory(hostId: string, storage: Storage = localStorage): PersistentMemoryEntry[] {
  if (!hostId) return [];
  try {
    const stored: unknown = JSON.parse(storage.getItem(AGENT_MEMORY_KEY_PREFIX + hostId) ?? '[]');
    if (!Array.isArray(stored)) return [];
    return stored.filter((entry): entry is PersistentMemoryEntry => typeof entry?.text === 'string').slice(-MAX_ENTRIES);
  } catch {
    return [];
  }
}

/** Remembers a note for the host, once; the oldest notes go when the limits are passed. */
export function appendPersistentMemory(hostId: string, text: string, storage: Storage = localStorage, now: () => Date = () => new Date()): void {
  const note = text.trim().slice(0, MAX_ENTRY_CHARS);
  if (!hostId || note === '') return;
  const entries = loadPersistentMemory(hostId, storage);
  const head = note.slice(0, DUPLICATE_PREFIX);
  if (entries.some((entry) => entry.text.startsWith(head))) return;
  entries.push({ text: note, at: now().toISOString() });
  let total = entries.reduce((sum, entry) => sum + entry.text.length, 0);
  while (entries.length > MAX_ENTRIES || total > MAX_TOTAL_CHARS) total -= entries.shift()!.text.length;
  try {
    storage.setItem(AGENT_MEMORY_KEY_PREFIX + hostId, JSON.stringify(entries));
  } catch {
    // A note that cannot be stored is only not remembered.
  }
}

export function formatPersistentMemoryNote(entries: readonly PersistentMemoryEntry[]): string {
  if (entries.length === 0) return '';
  return `\n---\nPERSISTENT MEMORY (remembered from past sessions with this host):\n${entries.map((entry) => `- ${entry.text}`).join('\n')}`;
}
