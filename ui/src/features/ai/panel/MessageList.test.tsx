import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { DisplayMsg } from '../../../types/aiConversation';
import { MessageList } from './MessageList';
import type { PanelController } from './usePanelController';

// The parts of the controller the list reads.
const panelWith = (messages: DisplayMsg[], loading: boolean) =>
  ({ messages, loading, approvals: [], available: ['openai'], pendingQuestion: null, fork: () => undefined, answerApproval: () => undefined, answerQuestion: () => undefined }) as unknown as PanelController;

describe('the message list', () => {
  it('keeps a reply drawn when the streaming entry is swapped for the finished one at the turn end', () => {
    const question: DisplayMsg = { kind: 'user', content: 'Explain' };
    const view = render(<MessageList panel={panelWith([question, { kind: 'assistant', content: '# Title\n\nFirst part.\n\nSecond part.' }], true)} />);
    const reply = view.getByTestId('ai-reply');
    const heading = reply.querySelector('h1');
    view.rerender(<MessageList panel={panelWith([question, { kind: 'assistant', id: 'turn-entry', content: '# Title\n\nFirst part.\n\nSecond part.' }], false)} />);
    expect(view.getByTestId('ai-reply')).toBe(reply);
    expect(reply.querySelector('h1')).toBe(heading);
    expect(reply.querySelectorAll('p')).toHaveLength(2);
  });
});
