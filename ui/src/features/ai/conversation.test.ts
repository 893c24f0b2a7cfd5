import { describe, expect, it } from 'vitest';
import type { DisplayMsg } from '../../types/aiConversation';
import { appendDisplayMsg, appendToolMsgAfterLastAssistant, conversationTitleFor, trimToolOutput, updateLastAssistant } from './conversation';
import { readStoredChatMode } from './selection';

describe('trimToolOutput', () => {
  it.each([
    ['an output of 50000 characters is kept', 'x'.repeat(50000), 'x'.repeat(50000)],
    ['one of 50001 keeps both ends and counts what was cut', 'a'.repeat(25000) + 'b' + 'c'.repeat(25000), `${'a'.repeat(25000)}\n\n... [1 lines / 1 chars truncated] ...\n\n${'c'.repeat(25000)}`],
  ])('%s', (_name, output, expected) => {
    expect(trimToolOutput(output)).toBe(expected);
  });

  it('counts the lines of the part that was cut', () => {
    const middle = 'line\n'.repeat(99) + 'end';
    expect(trimToolOutput('a'.repeat(25000) + middle + 'c'.repeat(25000))).toContain(`... [100 lines / ${middle.length} chars truncated] ...`);
  });
});

describe('conversationTitleFor', () => {
  const user = (content: string, contextLabels?: string[]): DisplayMsg => ({ kind: 'user', content, contextLabels });
  it.each<[string, DisplayMsg[], string]>([
    ['42 characters are kept whole', [user('x'.repeat(42))], 'x'.repeat(42)],
    ['43 become 42 and an ellipsis', [user('y'.repeat(43))], `${'y'.repeat(42)}…`],
    ['blanks before the cut go', [user(`${'z'.repeat(40)}   tail`)], `${'z'.repeat(40)}…`],
    ['the first user entry counts, trimmed', [{ kind: 'assistant', content: 'hi' }, user('  first  '), user('second')], 'first'],
    ['an empty text takes the first context label', [user('  ', ['nginx.conf'])], 'nginx.conf'],
    ['no user entry is a new chat', [], 'New chat'],
  ])('%s', (_name, messages, title) => {
    expect(conversationTitleFor(messages)).toBe(title);
  });
});

describe('conversation entries', () => {
  it('puts a tool card after the last assistant entry and opens a new one for the next text', () => {
    const messages: DisplayMsg[] = [
      { id: 'u', kind: 'user', content: 'go' },
      { id: 'a', kind: 'assistant', content: 'running' },
      { id: 'late', kind: 'assistant', content: '' },
      { id: 'stray', kind: 'user', content: 'x' },
    ];
    const next = appendToolMsgAfterLastAssistant(messages.slice(0, 2), { kind: 'tool', command: 'ls', output: 'a', status: 'approved' });
    expect(next.map((m) => m.kind)).toEqual(['user', 'assistant', 'tool', 'assistant']);
    expect(next.every((m) => m.id)).toBe(true);
    const cut = appendToolMsgAfterLastAssistant(messages, { id: 't', kind: 'tool', command: 'ls', output: 'a', status: 'approved' });
    expect(cut.map((m) => m.id).slice(0, 4)).toEqual(['u', 'a', 'late', 't']);
    expect(cut).toHaveLength(5);
  });

  it('keeps the newest 300 entries and updates the last assistant entry', () => {
    let messages: DisplayMsg[] = [];
    for (let i = 0; i < 305; i++) messages = appendDisplayMsg(messages, { kind: 'user', content: String(i) });
    expect(messages).toHaveLength(300);
    expect((messages[0] as { content: string }).content).toBe('5');
    expect(updateLastAssistant(messages, (text) => `${text}!`).at(-1)).toMatchObject({ kind: 'assistant', content: '!' });
    expect(updateLastAssistant([{ kind: 'assistant', content: 'a' }, { kind: 'user', content: 'u' }], (t) => `${t}b`)[0]).toMatchObject({ content: 'ab' });
  });
});

describe('readStoredChatMode', () => {
  it.each([
    ['agent', 'agent'],
    ['plan', 'ask'],
    [null, 'ask'],
  ])('%s reads as %s', (stored, mode) => {
    localStorage.clear();
    if (stored !== null) localStorage.setItem('vantrel.aiChatMode', stored);
    expect(readStoredChatMode()).toBe(mode);
  });
});
