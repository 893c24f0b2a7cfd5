import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { DisplayMsg } from '../../../types/aiConversation';
import { MessageList, type MessageListProps } from './MessageList';

// The parts of the controller the list reads.
const panelWith = (messages: DisplayMsg[], loading: boolean): MessageListProps => ({
  messages,
  loading,
  approvals: [],
  available: ['openai'],
  undoing: new Set(),
  pendingQuestion: null,
  fork: () => undefined,
  undoCard: async () => undefined,
  openCardFile: () => undefined,
  answerApproval: () => undefined,
  answerQuestion: () => undefined,
});

const replyOf = (container: HTMLElement) => container.querySelector('[data-testid=ai-reply]') as HTMLElement;

describe('the message list', () => {
  it('keeps a reply drawn when the streaming entry is swapped for the finished one at the turn end', () => {
    const question: DisplayMsg = { kind: 'user', content: 'Explain' };
    const view = render(<MessageList {...panelWith([question, { kind: 'assistant', content: '# Title\n\nFirst part.\n\nSecond part.' }], true)} />);
    const reply = view.getByTestId('ai-reply');
    const heading = reply.querySelector('h1');
    view.rerender(<MessageList {...panelWith([question, { kind: 'assistant', id: 'turn-entry', content: '# Title\n\nFirst part.\n\nSecond part.' }], false)} />);
    expect(view.getByTestId('ai-reply')).toBe(reply);
    expect(reply.querySelector('h1')).toBe(heading);
    expect(reply.querySelectorAll('p')).toHaveLength(2);
  });

  it('keeps the replies drawn when the oldest entry leaves the list for a new one', () => {
    const older: DisplayMsg[] = [
      { kind: 'user', content: 'First' },
      { kind: 'assistant', id: 'a0', content: 'One.' },
      { kind: 'user', content: 'Second' },
      { kind: 'assistant', id: 'a1', content: 'Two.' },
    ];
    const view = render(<MessageList {...panelWith(older, false)} />);
    const replies = view.getAllByTestId('ai-reply');
    view.rerender(<MessageList {...panelWith([...older.slice(1), { kind: 'user', id: 'q2', content: 'Third' }], true)} />);
    expect(view.getAllByTestId('ai-reply')).toEqual(replies);
  });

  it('draws a reply streamed in uneven pieces as it draws the whole text, at every piece and at the end', () => {
    const question: DisplayMsg = { kind: 'user', content: 'Walk me through it' };
    const reply = [
      '# Plan\n\nFirst the **parser**, then the `cache`.\n\n',
      '- one\n- two\n\n  still two\n\n1. three\n\n',
      '```ts\nconst a = 1;\n\nconst b = 2;\n```\n\n',
      '| a | b |\n| - | - |\n| 1 | 2 |\n\n> quoted\n\n',
      '<!-- note\n\nmore -->\n\nDone, see [the docs](https://example.com).',
    ].join('');
    const replyHtml = (messages: DisplayMsg[], loading: boolean) => {
      const fresh = render(<MessageList {...panelWith(messages, loading)} />);
      const html = replyOf(fresh.container).innerHTML;
      fresh.unmount();
      return html;
    };
    const streamed = render(<MessageList {...panelWith([question, { kind: 'assistant', content: '' }], true)} />);
    // Cuts of 1 to 23 characters, so pieces end inside words, marks and fences.
    for (let end = 1, step = 1; end < reply.length; end += step, step = (step * 7) % 23 || 1) {
      const messages: DisplayMsg[] = [question, { kind: 'assistant', content: reply.slice(0, end) }];
      streamed.rerender(<MessageList {...panelWith(messages, true)} />);
      expect(replyOf(streamed.container).innerHTML, JSON.stringify(reply.slice(0, end))).toBe(replyHtml(messages, true));
    }
    const finished: DisplayMsg[] = [question, { kind: 'assistant', id: 'turn-entry', content: reply }];
    streamed.rerender(<MessageList {...panelWith(finished, false)} />);
    expect(replyOf(streamed.container).innerHTML).toBe(replyHtml(finished, false));
  });
});
