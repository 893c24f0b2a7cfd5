import type { DisplayMsg } from '../../../types/aiConversation';

// The list's entries keep their keys while the list changes around them: the newest 300 are kept,
// so every send moves each entry's place, and a key by place built and parsed all of them again.

/**
 * Gives each entry of each list it is handed a key, keeping the keys of the list before: an
 * entry that is the same object or has the same id keeps its key, and a new entry takes the key
 * of a gone entry of its kind between the same kept neighbours (a streaming reply's new copy, the
 * finished reply that takes the streaming one's place at the turn's end).
 */
export function entryKeyer(): (messages: readonly DisplayMsg[]) => string[] {
  let before: readonly DisplayMsg[] = [];
  let beforeKeys: string[] = [];
  let made = 0;
  return (messages) => {
    const byObject = new Map<DisplayMsg, number>();
    const byId = new Map<string, number>();
    before.forEach((message, index) => {
      byObject.set(message, index);
      if (message.id !== undefined && !byId.has(message.id)) byId.set(message.id, index);
    });
    const taken = new Set<number>();
    const matched = messages.map((message) => {
      const index = byObject.get(message) ?? (message.id !== undefined ? byId.get(message.id) : undefined);
      if (index === undefined || taken.has(index)) return undefined;
      taken.add(index);
      return index;
    });
    const kept = new Set(taken);
    let from = 0;
    const keys = messages.map((message, at) => {
      const index = matched[at];
      if (index !== undefined) {
        from = index + 1;
        return beforeKeys[index];
      }
      for (let other = from; other < before.length && !kept.has(other); other++) {
        if (taken.has(other) || before[other].kind !== message.kind) continue;
        taken.add(other);
        from = other + 1;
        return beforeKeys[other];
      }
      return `entry-${made++}`;
    });
    before = messages;
    beforeKeys = keys;
    return keys;
  };
}
