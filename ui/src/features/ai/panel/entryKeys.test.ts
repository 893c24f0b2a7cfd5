import { describe, expect, it } from 'vitest';
import type { DisplayMsg } from '../../../types/aiConversation';
import { entryKeyer } from './entryKeys';

const user = (content: string, id?: string): DisplayMsg => ({ kind: 'user', content, ...(id ? { id } : {}) });
const reply = (content: string, id?: string): DisplayMsg => ({ kind: 'assistant', content, ...(id ? { id } : {}) });
const card = (id: string): DisplayMsg => ({ kind: 'tool', id, command: 'ls', output: '', status: 'approved' });

describe('entryKeyer', () => {
  const seeded = [user('q0'), reply('a0', 'a0'), user('q1'), reply('a1', 'a1')];

  it.each([
    ['the oldest entry dropped and a new one added', [...seeded.slice(1), user('q2', 'q2')], [1, 2, 3, null]],
    ['copies of a streaming reply without an id', [...seeded.slice(0, 3), reply('a1 and more')], [0, 1, 2, 3]],
    ['the finished reply for the streaming one, with its own id', [...seeded.slice(0, 3), reply('a1', 'turn-entry')], [0, 1, 2, 3]],
    ['a card and a new reply after the streamed one', [...seeded, card('c1'), reply('', 'a2')], [0, 1, 2, 3, null, null]],
    ['a new entry of another kind in a gone entry’s place', [...seeded.slice(0, 3), user('q2')], [0, 1, 2, null]],
    ['a new reply before kept entries does not take a key from after them', [reply('new'), ...seeded.slice(0, 3)], [null, 0, 1, 2]],
  ])('%s', (_name, next, from) => {
    const keyed = entryKeyer();
    const first = keyed(seeded);
    const keys = keyed(next);
    from.forEach((index, at) => {
      if (index === null) expect(first).not.toContain(keys[at]);
      else expect(keys[at]).toBe(first[index]);
    });
    expect(new Set(keys).size).toBe(keys.length);
  });

  it('gives entries that share an id keys of their own', () => {
    const keyed = entryKeyer();
    keyed([reply('a', 'same')]);
    const keys = keyed([reply('a', 'same'), reply('b', 'same')]);
    expect(new Set(keys).size).toBe(2);
  });
});
