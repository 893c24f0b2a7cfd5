// The paths read_file was asked for, per conversation: a write over an existing file needs one.
const MAX_CONVERSATIONS = 200;
const sets = new Map<string, Set<string>>();

/** The conversation's set (a fresh one without an id); the 201st tracked conversation evicts the oldest. */
export function readSetOf(conversationId?: string): Set<string> {
  if (!conversationId) return new Set();
  let set = sets.get(conversationId);
  if (!set) {
    set = new Set();
    sets.set(conversationId, set);
    if (sets.size > MAX_CONVERSATIONS) sets.delete(sets.keys().next().value as string);
  }
  return set;
}
