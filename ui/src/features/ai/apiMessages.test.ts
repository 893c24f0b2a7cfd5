import { describe, expect, it } from 'vitest';
import type { ApiMessage, DisplayMsg } from '../../types/aiConversation';
import { appendedApiMessagesToDisplayMessages, buildOpenAICompatMessages, MISSING_TOOL_RESULT } from './apiMessages';

const image = { id: 'i', name: 'a.png', mimeType: 'image/png', dataUrl: 'data:image/png;base64,AA==' };

describe('buildOpenAICompatMessages', () => {
  it.each<[string, DisplayMsg[], ApiMessage[]]>([
    ['a user entry with context and text', [{ kind: 'user', content: ' hi ', injectedContext: ' <file path="/a">x</file> ' }], [{ role: 'user', content: '<file path="/a">x</file>\n\nhi' }]],
    ['a user entry with an image', [{ kind: 'user', content: 'look', attachments: [image] }], [{ role: 'user', content: [{ type: 'image_url', image_url: { url: image.dataUrl } }, { type: 'text', text: 'look' }] }]],
    [
      'a compaction and the user entry after it become one message',
      [{ kind: 'compaction', summary: 'S', omittedCount: 4 }, { kind: 'user', content: 'next' }],
      [{ role: 'user', content: '[CONVERSATION SUMMARY — 4 earlier messages condensed]\nS\n\nnext' }],
    ],
    [
      'a compaction before a user entry with an image puts the text first',
      [{ kind: 'compaction', summary: 'S', omittedCount: 1 }, { kind: 'user', content: '', attachments: [image] }],
      [{ role: 'user', content: [{ type: 'text', text: '[CONVERSATION SUMMARY — 1 earlier messages condensed]\nS' }, { type: 'image_url', image_url: { url: image.dataUrl } }] }],
    ],
    [
      'a call whose card is missing is answered as interrupted',
      [
        { kind: 'user', content: 'go' },
        { kind: 'assistant', content: '', toolCalls: [{ id: 'c1', name: 'run', input: { cmd: 'ls' } }, { id: 'c2', name: 'run', input: {} }] },
        { kind: 'tool', command: 'ls', output: 'a b', status: 'approved', toolCallId: 'c1' },
      ],
      [
        { role: 'user', content: 'go' },
        { role: 'assistant', content: null, tool_calls: [{ id: 'c1', type: 'function', function: { name: 'run', arguments: '{"cmd":"ls"}' } }, { id: 'c2', type: 'function', function: { name: 'run', arguments: '{}' } }] },
        { role: 'tool', tool_call_id: 'c1', content: 'a b' },
        { role: 'tool', tool_call_id: 'c2', content: MISSING_TOOL_RESULT },
      ],
    ],
    ['a tool card on its own and thinking are not sent', [{ kind: 'tool', command: 'x', output: 'y', status: 'approved' }, { kind: 'assistant', content: 'ok', thinkingBlocks: [{ type: 'thinking', thinking: 't', signature: 's' }] }], [{ role: 'assistant', content: 'ok' }]],
  ])('%s', (_name, messages, expected) => {
    expect(buildOpenAICompatMessages(messages)).toEqual(expected);
  });
});

describe('appendedApiMessagesToDisplayMessages', () => {
  const rules = { describeCall: (name: string, input: Record<string, unknown>) => `${name} ${JSON.stringify(input)}` };
  it('links cards to their calls, infers their status and hides silent tools', () => {
    const appended: ApiMessage[] = [
      { role: 'assistant', content: 'Looking', tool_calls: [
        { id: 'c1', type: 'function', function: { name: 'run', arguments: '{"cmd":"ls"}' } },
        { id: 'c2', type: 'function', function: { name: 'think', arguments: '{}' } },
        { id: 'c3', type: 'function', function: { name: 'run', arguments: 'not json' } },
      ] },
      { role: 'tool', tool_call_id: 'c1', content: 'a b' },
      { role: 'tool', tool_call_id: 'c2', content: 'thought' },
      { role: 'tool', tool_call_id: 'c3', content: 'Error: no such command' },
      { role: 'assistant', content: null, tool_calls: [{ id: 'c4', type: 'function', function: { name: 'TodoWrite', arguments: '' } }] },
      { role: 'tool', tool_call_id: 'c4', content: 'ok' },
      { role: 'system', content: 'ignored' },
    ];
    expect(appendedApiMessagesToDisplayMessages(appended, rules)).toEqual([
      { kind: 'assistant', content: 'Looking', toolCalls: [{ id: 'c1', name: 'run', input: { cmd: 'ls' } }, { id: 'c3', name: 'run', input: {} }] },
      { kind: 'tool', command: 'run {"cmd":"ls"}', output: 'a b', toolCallId: 'c1', status: 'approved', toolName: 'run', toolInput: { cmd: 'ls' } },
      { kind: 'tool', command: 'run {}', output: 'Error: no such command', toolCallId: 'c3', status: 'error', toolName: 'run', toolInput: {} },
      { kind: 'assistant', content: '' },
    ]);
  });

  it.each([
    ['Write verification failed: size', 'error'],
    ['User cancelled the operation.', 'cancelled'],
    ['User denied the write', 'cancelled'],
    ['User cancelled the command.', 'approved'],
  ])('an output "%s" makes a card %s', (output, status) => {
    expect(appendedApiMessagesToDisplayMessages([{ role: 'tool', tool_call_id: 'x', content: output }], rules)[0]).toMatchObject({ status });
  });
});
