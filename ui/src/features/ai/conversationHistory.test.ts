import { describe, expect, it } from 'vitest';
import type { StoredConversation } from '../../types/aiConversation';
import { ConversationHistory, droppedConversationsNotice, type ConversationStore } from './conversationHistory';

/** A store that refuses a write once its records would pass `capacity` characters, as a full disk does. */
function limitedStore(capacity = Infinity) {
  const records = new Map<string, string>();
  const used = () => [...records.values()].reduce((sum, text) => sum + text.length, 0);
  const puts: string[] = [];
  const store: ConversationStore = {
    readAll: async () => [...records.values()].map((text) => JSON.parse(text)),
    put: async (conversation) => {
      const text = JSON.stringify(conversation);
      if (used() - (records.get(conversation.id)?.length ?? 0) + text.length > capacity) throw new DOMException('full', 'QuotaExceededError');
      puts.push(conversation.id);
      records.set(conversation.id, text);
    },
    remove: async (id) => void records.delete(id),
  };
  return { store, records, puts };
}

const conversation = (id: string, day: number, size = 10): StoredConversation => ({
  id, title: `chat ${id}`, createdAt: '', updatedAt: `2026-01-${String(day).padStart(2, '0')}`, messages: [{ kind: 'user', content: 'x'.repeat(size) }],
});

describe('ConversationHistory', () => {
  it('reads newest first, without entries that are not conversations, at most 100', async () => {
    const { store, records } = limitedStore();
    for (let i = 1; i <= 28; i++) await store.put(conversation(`c${i}`, i));
    records.set('broken', JSON.stringify({ title: 'no id' }));
    const read = await new ConversationHistory(store).read();
    expect(read.map((c) => c.id).slice(0, 2)).toEqual(['c28', 'c27']);
    expect(read).toHaveLength(28);
  });

  it('writes only what changed and removes what left the list', async () => {
    const { store, puts, records } = limitedStore();
    const history = new ConversationHistory(store);
    const list = [conversation('b', 2), conversation('a', 1)];
    await history.write(list);
    await history.write([{ ...list[0], title: 'renamed' }, list[1]]);
    await history.write([list[1]]);
    expect(puts).toEqual(['b', 'a', 'b']);
    expect([...records.keys()]).toEqual(['a']);
  });

  it('keeps at most 100 conversations', async () => {
    const { store, records } = limitedStore();
    const list = Array.from({ length: 105 }, (_, i) => conversation(`c${i}`, 1));
    expect((await new ConversationHistory(store).write(list)).dropped).toEqual([]);
    expect(records.size).toBe(100);
  });

  it('when storage refuses a write, gives up the oldest conversations and names them', async () => {
    const { store, records } = limitedStore(1500);
    const history = new ConversationHistory(store);
    const list = [conversation('new', 5, 400), conversation('mid', 4, 300), conversation('old', 3, 300), conversation('oldest', 2, 300)];
    const outcome = await history.write(list);
    expect(outcome.dropped).toEqual([{ id: 'oldest', title: 'chat oldest' }]);
    expect([...records.keys()].sort()).toEqual(['mid', 'new', 'old']);

    const grown = { ...list[0], updatedAt: '2026-01-06', messages: [{ kind: 'user' as const, content: 'y'.repeat(1100) }] };
    const second = await history.write([grown, list[1], list[2]]);
    expect(second.dropped.map((c) => c.id)).toEqual(['old', 'mid']);
    expect([...records.keys()]).toEqual(['new']);
    expect(droppedConversationsNotice(second.dropped)).toBe('Storage is full: these 2 conversations were removed from the history to keep the newer ones: "chat old", "chat mid"');
  });

  it('names the conversation itself when it alone does not fit', async () => {
    const { store, records } = limitedStore(100);
    const outcome = await new ConversationHistory(store).write([conversation('huge', 1, 500)]);
    expect(outcome.dropped).toEqual([{ id: 'huge', title: 'chat huge' }]);
    expect(records.size).toBe(0);
  });

  it('passes on a failure that is not about room', async () => {
    const store: ConversationStore = { readAll: async () => [], put: () => Promise.reject(new Error('disk gone')), remove: async () => {} };
    await expect(new ConversationHistory(store).write([conversation('a', 1)])).rejects.toThrow('disk gone');
  });
});
