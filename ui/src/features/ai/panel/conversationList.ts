// The panel's conversation list as values: a record written or renamed gives a new list.
import type { DisplayMsg, StoredConversation } from '../../../types/aiConversation';
import { conversationTitleFor } from '../conversation';
import { MAX_STORED_CONVERSATIONS } from '../conversationHistory';
import { normalizeTitle } from '../textRules';

const newestFirst = (a: StoredConversation, b: StoredConversation) => (a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0);

/** Writes the messages into the record `id`; a new record takes its title from them. */
export function upsertConversationIn(list: readonly StoredConversation[], id: string, messages: DisplayMsg[], now: string): StoredConversation[] {
  const existing = list.find((conversation) => conversation.id === id);
  const record: StoredConversation = existing
    ? { ...existing, messages, updatedAt: now }
    : { id, title: conversationTitleFor(messages), createdAt: now, updatedAt: now, messages };
  return [record, ...list.filter((conversation) => conversation.id !== id)].sort(newestFirst).slice(0, MAX_STORED_CONVERSATIONS);
}

/** Null when the title normalises to nothing or the record is gone: nothing changes. */
export function renameConversationIn(list: readonly StoredConversation[], id: string, title: string, now: string): StoredConversation[] | null {
  const clean = normalizeTitle(title);
  if (!clean || !list.some((conversation) => conversation.id === id)) return null;
  return list.map((conversation) => (conversation.id === id ? { ...conversation, title: clean, updatedAt: now } : conversation)).sort(newestFirst);
}

/** What the header shows as the title. */
export function headerTitle(active: StoredConversation | undefined, messages: DisplayMsg[]): string {
  const title = active?.title ?? (messages.length > 0 ? conversationTitleFor(messages) : 'New chat');
  return title || 'Assistant';
}
