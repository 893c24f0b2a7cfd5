import { describe, expect, it } from 'vitest';
import type { DisplayMsg } from '../../../types/aiConversation';
import type { TodoListItem } from '../todoWrite';
import { ceilingNotice, followUpText } from './continuationLoop';

const todo = (text: string): TodoListItem => ({ id: text, text, activeForm: text, status: 'pending' });
const failed = (command: string, output: string): DisplayMsg => ({ kind: 'tool', command, output, status: 'error' });

describe('followUpText', () => {
  it('lists the open todo items by number', () => {
    expect(followUpText([todo('Back up'), todo('Reload')], [])).toBe(
      '\n---\nFollow-up: You stopped but these todo items are still incomplete:\n  1. Back up\n  2. Reload\nContinue working now. If you cannot proceed, explain the concrete blocker and what evidence led to it.',
    );
  });

  it('names the last three failed cards, each output cut at 200', () => {
    const list = [failed('one', 'e1'), failed('two', 'e2'), { kind: 'tool', command: 'fine', output: 'ok', status: 'approved' } as DisplayMsg, failed('three', 'e3'), failed('four', 'x'.repeat(300))];
    const text = followUpText([], list);
    expect(text.startsWith('\n---\nFollow-up: Your last response looked like an intent to keep working, not a final result.')).toBe(true);
    expect(text.split('\nRecent tool failures (do not repeat same approach):\n')[1]).toBe(`- two: e2\n- three: e3\n- four: ${'x'.repeat(200)}`);
  });
});

describe('ceilingNotice', () => {
  it.each([
    [[], 'Stopped because the configured safety ceiling (5 turns) was reached before the agent produced a verifiable final result. Send another message to continue from here.'],
    [[todo('Reload')], 'Stopped because the configured safety ceiling (5 turns) was reached before these tasks were finished:\n  - Reload\n\nSend another message to continue from here.'],
  ])('with open items %j', (items, text) => {
    expect(ceilingNotice(5, items)).toBe(text);
  });
});
