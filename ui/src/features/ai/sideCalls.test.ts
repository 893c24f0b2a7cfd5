import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { completionBody, type FakeProvider } from '../../../../tests/fakes/fake_provider.mjs';
import { FAKE_REFERER, withFakeProviderPage } from '../../test/fakeProviderPage';
import { generateConversationTitle, generateToolBatchSummary, maybeAutoGenerateTitle, toolBatchText } from './index';

const REFERER = FAKE_REFERER;
const page = withFakeProviderPage();
let fake: FakeProvider;
beforeAll(() => {
  fake = page();
});
afterEach(() => vi.useRealTimers());

describe('conversation titles', () => {
  it('asks with the session model and one user message, and answers the title normalised', async () => {
    fake.script({ body: completionBody('  Disk Usage Check.\n') });
    expect(await generateConversationTitle('openai', 'gpt-4.1', 'sk-1', '  why is my disk full?  ')).toBe('Disk Usage Check');
    const [request] = fake.requests;
    expect(request.path).toBe('/v1/chat/completions');
    expect(request.headers.authorization).toBe('Bearer sk-1');
    expect(request.body).toEqual({
      model: 'gpt-4.1',
      messages: [{ role: 'user', content: 'Summarize this conversation in 4 words or fewer for use as a title. Reply with only the title and no punctuation.\n\nwhy is my disk full?' }],
    });
  });

  it('retries a failing provider twice, as a background call, then gives up quietly', async () => {
    fake.script(...Array.from({ length: 3 }, () => ({ status: 500, body: 'down' })));
    expect(await generateConversationTitle('openai', 'gpt-4o', 'k', 'hello')).toBe('');
    expect(fake.requests).toHaveLength(3);
  }, 10000);

  it('a stalled title call ends at 8 s with no title and its connection closed', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    fake.script({ events: [], done: false, stallAfter: 0 });
    const pending = generateConversationTitle('openai', 'gpt-4o', 'k', 'hello');
    await fake.waitForRequests(1);
    await vi.advanceTimersByTimeAsync(7999);
    expect(fake.requests[0].clientClosed).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await pending).toBe('');
    vi.useRealTimers();
    await fake.waitForClientClose(0);
  });

  it.each([
    ['a new conversation with a typed text', { typedText: 'fix nginx' }, 'fix nginx', 'Nginx Fix'],
    ['the first context label when nothing was typed', { typedText: '  ', contextLabels: ['/etc/hosts'] }, '/etc/hosts', 'Hosts File'],
    ['not for a conversation that had entries', { isNewConversation: false }, null, null],
    ['not without a provider', { provider: null }, null, null],
    ['not without a model', { modelId: null }, null, null],
    ['not without any text', { typedText: '' }, null, null],
  ] as const)('maybeAutoGenerateTitle: %s', async (_, overrides, askedWith, applied) => {
    if (askedWith) fake.script({ body: completionBody(applied ?? '') });
    const applyTitle = vi.fn();
    await maybeAutoGenerateTitle({ isNewConversation: true, provider: 'openai', modelId: 'gpt-4o', apiKey: 'k', typedText: 'x', applyTitle, ...overrides });
    expect(fake.requests.map((request) => (request.body.messages[0].content as string).split('\n\n')[1])).toEqual(askedWith ? [askedWith] : []);
    expect(applyTitle.mock.calls).toEqual(applied ? [[applied]] : []);
  });

  it('an empty title changes nothing', async () => {
    fake.script({ body: completionBody('...') });
    const applyTitle = vi.fn();
    await maybeAutoGenerateTitle({ isNewConversation: true, provider: 'openai', modelId: 'gpt-4o', apiKey: 'k', typedText: 'x', applyTitle });
    expect(applyTitle).not.toHaveBeenCalled();
  });
});

describe('tool-batch labels', () => {
  const tools = [{ name: 'run_command', input: { command: 'df -h' }, output: 'Filesystem  Size' }];

  it.each([
    ['openai', '/v1/chat/completions', 'gpt-4o-mini', undefined],
    ['openrouter', '/v1/or/chat/completions', 'openai/gpt-4o-mini', REFERER],
    ['anthropic', '/v1/an/chat/completions', 'claude-haiku-4-5-20251001', undefined],
  ] as const)('%s: the small model, 24 tokens at temperature 0, and the referer only for OpenRouter', async (provider, path, model, referer) => {
    fake.script({ body: completionBody(' Checked disk usage ') });
    expect(await generateToolBatchSummary(tools, provider, 'k')).toBe('Checked disk usage');
    const [request] = fake.requests;
    expect(request.path).toBe(path);
    expect(request.headers['http-referer']).toBe(referer);
    expect(request.body).toMatchObject({ model, max_tokens: 24, temperature: 0 });
    expect(request.body.messages[0].role).toBe('system');
    expect(request.body.messages[1]).toEqual({ role: 'user', content: 'Tools completed:\n\nTool: run_command\nInput: {"command":"df -h"}\nOutput: Filesystem  Size\n\nLabel:' });
  });

  it('nothing for an empty batch, and nothing when the provider fails', async () => {
    expect(await generateToolBatchSummary([], 'openai', 'k')).toBe('');
    expect(fake.requests).toEqual([]);
    fake.script({ status: 401, body: 'bad key' });
    expect(await generateToolBatchSummary(tools, 'openai', 'k')).toBe('');
  });

  it('cuts input and output to 200 characters and names an input that cannot be written', () => {
    const circular: Record<string, unknown> = {};
    circular.self = circular;
    expect(toolBatchText([{ name: 'a', input: 'x'.repeat(198), output: 'y'.repeat(200) }])).toBe(`Tool: a\nInput: "${'x'.repeat(198)}"\nOutput: ${'y'.repeat(200)}`);
    expect(toolBatchText([{ name: 'b', input: circular, output: 'z'.repeat(201) }, { name: 'c', input: undefined, output: '' }])).toBe(
      `Tool: b\nInput: [unserializable]\nOutput: ${'z'.repeat(197)}...\n\nTool: c\nInput: [unserializable]\nOutput: `,
    );
  });
});
