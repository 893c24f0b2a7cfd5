import type { StoredConversation } from '../../types/aiConversation';

export const MAX_STORED_CONVERSATIONS = 100;

/** Where the conversations live; `put` rejects with a QuotaExceededError when storage refuses. */
export interface ConversationStore {
  readAll(): Promise<unknown[]>;
  put(conversation: StoredConversation): Promise<void>;
  remove(id: string): Promise<void>;
}

export interface DroppedConversation {
  id: string;
  title: string;
}

export interface HistoryWriteOutcome {
  /** Conversations given up because storage refused them: the user is told of these. */
  dropped: DroppedConversation[];
}

const isQuotaError = (error: unknown) => (error as { name?: string } | null)?.name === 'QuotaExceededError';

const newestFirst = (a: StoredConversation, b: StoredConversation) => (a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0);

/**
 * The conversation history over its store. A write sends only the conversations that changed;
 * when storage refuses one, the oldest conversations make room for it, and every conversation
 * given up so is reported, never lost silently.
 */
export class ConversationHistory {
  // What the store holds, as last read or written, by id.
  private readonly stored = new Map<string, StoredConversation>();

  constructor(private readonly store: ConversationStore) {}

  async read(): Promise<StoredConversation[]> {
    const all = (await this.store.readAll()).filter(
      (entry): entry is StoredConversation => typeof (entry as StoredConversation | null)?.id === 'string' && Array.isArray((entry as StoredConversation).messages),
    );
    this.stored.clear();
    for (const conversation of all) this.stored.set(conversation.id, conversation);
    return all.sort(newestFirst).slice(0, MAX_STORED_CONVERSATIONS);
  }

  /** Stores the list (newest first, at most 100 kept) as the whole history. */
  async write(conversations: StoredConversation[]): Promise<HistoryWriteOutcome> {
    const kept = conversations.slice(0, MAX_STORED_CONVERSATIONS);
    const keptIds = new Set(kept.map((conversation) => conversation.id));
    // What left the list goes first, making room for what changed.
    for (const id of [...this.stored.keys()]) if (!keptIds.has(id)) await this.forget(id);
    const dropped: DroppedConversation[] = [];
    for (let i = 0; i < kept.length; i++) {
      const conversation = kept[i];
      if (this.stored.get(conversation.id) === conversation) continue;
      for (;;) {
        try {
          await this.store.put(conversation);
          this.stored.set(conversation.id, conversation);
          break;
        } catch (error) {
          if (!isQuotaError(error)) throw error;
          // The oldest conversation goes first; the one being written, last of all.
          const victim = kept.length - 1 > i ? kept.pop()! : conversation;
          dropped.push({ id: victim.id, title: victim.title });
          await this.forget(victim.id);
          if (victim === conversation) {
            kept.splice(i--, 1);
            break;
          }
        }
      }
    }
    return { dropped };
  }

  private async forget(id: string): Promise<void> {
    if (!this.stored.has(id)) return;
    await this.store.remove(id);
    this.stored.delete(id);
  }
}

/** What the panel tells the user after a write that gave conversations up. */
export function droppedConversationsNotice(dropped: readonly DroppedConversation[]): string | null {
  if (dropped.length === 0) return null;
  const titles = dropped.map((conversation) => `"${conversation.title}"`).join(', ');
  return `Storage is full: ${dropped.length === 1 ? 'this conversation was' : `these ${dropped.length} conversations were`} removed from the history to keep the newer ones: ${titles}`;
}
