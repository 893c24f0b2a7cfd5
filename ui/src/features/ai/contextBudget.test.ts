import { beforeAll, describe, expect, it } from 'vitest';
import type { DisplayMsg } from '../../types/aiConversation';
import { estimateMessageTokens, pruneConversationMessages } from './contextBudget';
import { estimateTokenCountFallback, TokenCounter } from './tokenCount';

const counter = new TokenCounter();
// The ranks are a megabyte of module text: on a loaded machine their first load takes a while.
beforeAll(() => counter.warmup(), 60000);

describe('token estimate', () => {
  it.each([
    ['an empty text', '   ', 0],
    ['plain words', 'hello world', 2],
    ['special-token text counts as text', '<|endoftext|>', 7],
  ])('%s', (_name, text, tokens) => {
    expect(counter.count(text)).toBe(tokens);
  });

  it.each([
    ['prose at four characters a token', 'a'.repeat(10), 3],
    ['code fences at three', '```\nab\n```', 4],
    ['a file name at three', 'see main.rs', 4],
    ['an extension inside a word is prose', 'main.rsx', 2],
  ])('the fallback: %s', (_name, text, tokens) => {
    expect(estimateTokenCountFallback(text)).toBe(tokens);
  });

  it('counts by the fallback when the ranks cannot load, and tries once', async () => {
    let loads = 0;
    const offline = new TokenCounter(() => {
      loads++;
      return Promise.reject(new Error('missing asset'));
    });
    await offline.warmup();
    await offline.warmup();
    expect([loads, offline.loadFailed, offline.count('a'.repeat(10))]).toEqual([1, true, 3]);
  });

  const user: DisplayMsg = { kind: 'user', content: 'hello world' };
  it.each<[string, DisplayMsg, number]>([
    ['a user entry', user, 2],
    ['a user entry with two images', { ...user, attachments: [1, 2].map((n) => ({ id: `${n}`, name: 'a', mimeType: 'image/png', dataUrl: 'data:' })) }, 2 + 3200],
    ['an assistant entry with a tool call', { kind: 'assistant', content: 'hello world', toolCalls: [{ id: 'c', name: 'run', input: {} }] }, 2 + 1 + 20],
    ['a tool card', { kind: 'tool', command: 'hello world', output: 'hello world', status: 'approved' }, 2 + 2 + 50],
    ['a compaction', { kind: 'compaction', summary: 'hello world', omittedCount: 3 }, 2 + 20],
  ])('estimates %s', (_name, message, tokens) => {
    expect(estimateMessageTokens(message, counter)).toBe(tokens);
  });

  it('keeps an entry\'s estimate until the encoder arrives', async () => {
    const late = new TokenCounter();
    const message: DisplayMsg = { kind: 'user', content: 'a'.repeat(40) };
    expect(estimateMessageTokens(message, late)).toBe(10);
    await late.warmup();
    expect(estimateMessageTokens(message, late)).toBe(5);
  });
});

describe('pruneConversationMessages', () => {
  // Each text counts 1000 tokens by the fallback of an offline counter.
  const offline = new TokenCounter(() => Promise.reject(new Error('offline')));
  beforeAll(() => offline.warmup());
  const text = (n: number) => 'w'.repeat(4000 * n);
  const user = (id: string, n = 1): DisplayMsg => ({ id, kind: 'user', content: text(n) });
  const assistant = (id: string, calls = false, n = 1): DisplayMsg => ({ id, kind: 'assistant', content: text(n), ...(calls ? { toolCalls: [{ id: `${id}c`, name: 'run', input: {} }] } : {}) });
  const card = (id: string, n = 1): DisplayMsg => ({ id, kind: 'tool', command: '', output: text(n), status: 'approved', toolCallId: `${id}c` });
  const ids = (messages: DisplayMsg[]) => messages.map((m) => m.id);

  it.each<[string, DisplayMsg[], number, string[], boolean]>([
    ['everything that fits is kept', [user('u1'), assistant('a1'), user('u2')], 10000, ['u1', 'a1', 'u2'], false],
    ['the oldest go first', [user('u1'), assistant('a1'), user('u2'), assistant('a2')], 2200, ['u2', 'a2'], true],
    ['an assistant entry that fits comes with its cards', [user('u1'), assistant('a1', true), card('t1'), user('u2')], 5000, ['u1', 'a1', 't1', 'u2'], false],
    ['a leading assistant entry goes', [user('u1', 3), assistant('a1'), user('u2')], 2500, ['u2'], true],
    ['an older unit that fits is still kept past one that does not', [user('u1'), user('big', 5), user('u3')], 2500, ['u1', 'u3'], true],
    ['the newest unit alone is kept when it is over the budget', [user('u1'), user('huge', 100)], 80000, ['huge'], true],
    ['the newest unit alone when it would start with an assistant entry', [user('u1', 50), assistant('a1', true, 90), card('t1')], 80000, ['a1', 't1'], true],
    ['a card without its call is left out', [card('orphan'), user('u1')], 10000, ['u1'], false],
  ])('%s', (_name, messages, budget, kept, pruned) => {
    const result = pruneConversationMessages(messages, budget, offline);
    expect(ids(result.messages)).toEqual(kept);
    expect(result.pruned).toBe(pruned);
  });

  it('never parts an assistant entry from its cards', () => {
    const result = pruneConversationMessages([user('u1'), assistant('a1', true), card('t1'), card('t2'), user('u2')], 3500, offline);
    expect(ids(result.messages)).toEqual(['u1', 'u2']);
  });
});
