import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { completionBody, type FakeProvider } from '../../../../../tests/fakes/fake_provider.mjs';
import { withFakeProviderPage } from '../../../test/fakeProviderPage';
import type { ApiMessage, DisplayMsg, ProviderId } from '../../../types/aiConversation';
import {
  apiMessagesText, CLEARED_TOOL_RESULT, fetchApiMessageCompactionSummary, fetchCompactionSummary, formatCompactSummary, msgToText,
  SUMMARY_TIMEOUT_MS, summaryModelFor,
} from './summaryRequest';
import { compactionSystemPrompt } from './compactPrompt';

const page = withFakeProviderPage();
let fake: FakeProvider;
beforeAll(() => {
  fake = page();
});
afterEach(() => vi.useRealTimers());

const entries: DisplayMsg[] = [
  { kind: 'user', content: 'why is nginx down?' },
  { kind: 'assistant', content: 'Let me look.' },
  { kind: 'tool', command: 'systemctl status nginx', output: 'failed', status: 'approved' },
];

describe('the summary model per provider', () => {
  it.each<[ProviderId, string, string]>([
    ['openai', 'gpt-4o-mini', '/v1/chat/completions'],
    ['openrouter', 'openai/gpt-4o-mini', '/v1/or/chat/completions'],
  ])('%s is asked for %s at its own base, whatever the session model', async (provider, model, path) => {
    fake.script({ body: completionBody('<analysis>thinking</analysis>\n<summary>\n nginx failed \n</summary>') });
    expect(await fetchCompactionSummary(provider, 'sk-sum', entries)).toBe('Summary:\nnginx failed');
    const [request] = fake.requests;
    expect(request.path).toBe(path);
    expect(request.headers.authorization).toBe('Bearer sk-sum');
    expect(request.body).toMatchObject({ model, max_tokens: 4096 });
    expect(request.body.messages).toEqual([
      { role: 'system', content: compactionSystemPrompt() },
      { role: 'user', content: 'Summarize this conversation:\n\nUser: why is nginx down?\n\nAssistant: Let me look.\n\nTool(systemctl status nginx): failed' },
    ]);
    if (provider === 'openrouter') expect(request.headers['http-referer']).toBe('https://vantrel.example');
  });

  it('anthropic is never asked, and gives no summary', async () => {
    expect(summaryModelFor('anthropic')).toBeNull();
    expect(await fetchCompactionSummary('anthropic', 'sk-a', entries)).toBeNull();
    expect(await fetchApiMessageCompactionSummary('anthropic', 'sk-a', [{ role: 'user', content: 'hi' }])).toBeNull();
    expect(fake.requests).toHaveLength(0);
  });

  it.each([
    ['a failing answer (after its two retries)', () => fake.script(...Array.from({ length: 3 }, () => ({ status: 500, body: 'down' }))), 3],
    ['a refusal', () => fake.script({ status: 400, body: { error: { message: 'bad' } } }), 1],
    ['an empty content', () => fake.script({ body: completionBody('   ') }), 1],
  ])('%s gives no summary', async (_, script, requests) => {
    script();
    expect(await fetchCompactionSummary('openai', 'k', entries)).toBeNull();
    expect(fake.requests).toHaveLength(requests);
  });

  it('sends nothing for a conversation without text', async () => {
    expect(await fetchCompactionSummary('openai', 'k', [{ kind: 'assistant', content: '' }])).toBeNull();
    expect(fake.requests).toHaveLength(0);
  });

  it('puts custom instructions between the prompt and its trailer', () => {
    const prompt = compactionSystemPrompt('  keep the port numbers ');
    const extra = prompt.indexOf('Additional instructions for this summary:\nkeep the port numbers');
    expect(extra).toBeGreaterThan(prompt.indexOf('<summary>'));
    expect(prompt.slice(extra)).toMatch(/\n\nREMINDER: No tools are available/);
  });
});

describe('a stalled summary', () => {
  it('is abandoned 28 s after it was sent, closing its connection; the caller abort does the same at once', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    fake.script({ events: [], stallAfter: 0 });
    let settled = false;
    const summary = fetchApiMessageCompactionSummary('openai', 'k', [{ role: 'user', content: 'long session' }]).finally(() => (settled = true));
    await fake.waitForRequests(1);
    await vi.advanceTimersByTimeAsync(SUMMARY_TIMEOUT_MS - 1);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await summary).toBeNull();
    vi.useRealTimers();
    await fake.waitForClientClose(0);

    fake.script({ events: [], stallAfter: 0 });
    const controller = new AbortController();
    const aborted = fetchCompactionSummary('openai', 'k', entries, controller.signal);
    await fake.waitForRequests(2);
    controller.abort();
    expect(await aborted).toBeNull();
    await fake.waitForClientClose(1);
  });
});

describe('conversation texts', () => {
  it('formatCompactSummary keeps the summary block alone and collapses blank runs', () => {
    expect(formatCompactSummary('<analysis>a\n\nb</analysis>\n\n\n<summary>\n1. Intent\n\n\n\n2. Next\n</summary>\n')).toBe('Summary:\n1. Intent\n\n2. Next');
    expect(formatCompactSummary('  plain text\n\n\n\nsecond  ')).toBe('plain text\n\nsecond');
  });

  it.each<[string, DisplayMsg, string]>([
    ['a user entry with its context and images', { kind: 'user', content: 'look', injectedContext: 'file a', attachments: [{ id: '1', name: 'x.png', mimeType: 'image/png', dataUrl: 'data:' }] }, 'User: file a\n\nlook\n[image omitted for compaction]'],
    ['an empty assistant entry', { kind: 'assistant', content: '' }, ''],
    ['a long tool card', { kind: 'tool', command: 'cat log', output: 'x'.repeat(600), status: 'approved' }, `Tool(cat log): ${'x'.repeat(500)}… [truncated]`],
    ['a compaction entry', { kind: 'compaction', summary: 'before', omittedCount: 4 }, '[Previous summary]: before'],
  ])('msgToText of %s', (_, entry, text) => expect(msgToText(entry)).toBe(text));

  it('reads chat-completions messages: calls, results (not cleared ones) and image parts', () => {
    const messages: ApiMessage[] = [
      { role: 'user', content: [{ type: 'text', text: ' see ' }, { type: 'image_url', image_url: { url: 'data:' } }] },
      { role: 'assistant', content: 'reading', tool_calls: [{ id: 'c1', type: 'function', function: { name: 'read_file', arguments: JSON.stringify({ file_path: '/etc/hosts', pad: 'p'.repeat(300) }) } }] },
      { role: 'tool', tool_call_id: 'c1', content: 'h'.repeat(400) },
      { role: 'tool', tool_call_id: 'c0', content: CLEARED_TOOL_RESULT },
    ];
    const lines = apiMessagesText(messages).split('\n\n');
    expect(lines).toEqual([
      'user: see',
      'user: [image omitted for compaction]',
      'assistant: reading',
      `tool_use(read_file): ${messages[1].tool_calls![0].function.arguments.slice(0, 200)}`,
      `tool_result: ${'h'.repeat(300)}`,
    ]);
  });
});
