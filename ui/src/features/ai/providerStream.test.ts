import { describe, expect, it, vi } from 'vitest';
import { startFakeProvider, textEvents, toolCallEvents } from '../../../../tests/fakes/fake_provider.mjs';
import type { ApiMessage } from '../../types/aiConversation';
import { classifyFinishReason, consumeSseStream, streamOpenAICompatOnce, type StreamStepResult } from './index';
import { eventually } from '../../test/conditionBounds';
import { withFakeProvider } from '../../test/fakeProviderPage';

const KEY = 'sk-test-0123456789';
const user: ApiMessage[] = [{ role: 'user', content: 'hi' }];
const system: ApiMessage[] = [{ role: 'system', content: 'be brief' }];
const tool = { type: 'function', function: { name: 'run', parameters: { type: 'object' } } };

const fake = withFakeProvider();

function stream(model: string, options: { tools?: unknown[]; chunks?: string[]; signal?: AbortSignal; maxTokens?: number; onRateLimit?: () => void } = {}): Promise<StreamStepResult> {
  return streamOpenAICompatOnce(fake().baseUrl, model, KEY, user, (options.tools ?? []) as never, system, (c) => options.chunks?.push(c), options.signal, options.onRateLimit, options.maxTokens ?? 0);
}

describe('one streamed completion against the fake provider', () => {
  it('streams text chunk by chunk, reports usage and the finish reason, and sends the key and body as a provider expects', async () => {
    fake().script({ events: textEvents(['Hel', 'lo ', 'there'], { usage: { prompt_tokens: 12, completion_tokens: 3 } }) });
    const chunks: string[] = [];
    const result = await stream('gpt-4o', { chunks });
    expect(chunks).toEqual(['Hel', 'lo ', 'there']);
    expect(result).toEqual({ text: 'Hello there', toolCalls: [], finishReason: 'stop', inputTokens: 12, outputTokens: 3 });
    const [request] = fake().requests;
    expect(request.path).toBe('/v1/chat/completions');
    expect(request.headers.authorization).toBe(`Bearer ${KEY}`);
    expect(request.headers['content-type']).toBe('application/json');
    expect(request.body).toEqual({ model: 'gpt-4o', messages: [...system, ...user], stream: true, stream_options: { include_usage: true } });
  });

  it.each([
    ['o3-mini with tools', 'o3-mini', [tool], 0, { reasoning_effort: 'high', tools: [tool] }, ['tool_choice', 'max_tokens']],
    ['o1 with tools', 'o1', [tool], 0, { tools: [tool] }, ['tool_choice', 'reasoning_effort']],
    ['gpt-4o with tools', 'gpt-4o', [tool], 0, { tools: [tool], tool_choice: 'auto' }, ['reasoning_effort']],
    ['a dated gpt-4o bounded by its key', 'gpt-4o-2024-08-06', [], 65536, { max_tokens: 16384 }, ['tools']],
    ['a model without a cap', 'mistral-large', [], 65536, { max_tokens: 65536 }, []],
    ['gpt-4o-mini under its own key', 'gpt-4o-mini', [], 20000, { max_tokens: 16384 }, []],
  ])('body fields: %s', async (_, model, tools, maxTokens, present, absent) => {
    fake().script({ events: textEvents(['ok']) });
    await stream(model, { tools, maxTokens });
    expect(fake().requests[0].body).toMatchObject(present);
    for (const field of absent) expect(fake().requests[0].body).not.toHaveProperty(field);
  });

  it('assembles tool calls from fragments, in the order of first appearance, the first id sticking', async () => {
    fake().script({
      events: toolCallEvents([
        { index: 1, id: 'call_b', name: 'read_', arguments: '{"pa' },
        { index: 0, id: 'call_a', name: 'run' },
        { index: 1, id: 'call_other', name: 'file', arguments: 'th":"/etc"}' },
        { index: 0, arguments: '{"command":"ls"}' },
      ]),
    });
    const result = await stream('gpt-4o', { tools: [tool] });
    expect(result.finishReason).toBe('tool_calls');
    expect(result.toolCalls).toEqual([
      { id: 'call_b', type: 'function', function: { name: 'read_file', arguments: '{"path":"/etc"}' } },
      { id: 'call_a', type: 'function', function: { name: 'run', arguments: '{"command":"ls"}' } },
    ]);
  });

  it('a fragment without an index belongs to call 0', async () => {
    fake().script({ events: toolCallEvents([{ id: 'c1', name: 'think', arguments: '{}' }]) });
    expect((await stream('gpt-4o')).toolCalls).toEqual([{ id: 'c1', type: 'function', function: { name: 'think', arguments: '{}' } }]);
  });

  it('an error object in the stream fails the step with its type and message, and is not sent again', async () => {
    fake().script({ events: [{ error: { type: 'server_error', message: 'boom' } }] }, { events: [{ error: {} }] });
    await expect(stream('gpt-4o')).rejects.toThrow('server_error: boom');
    await expect(stream('gpt-4o')).rejects.toThrow('api_error: Unknown streaming error');
    expect(fake().requests).toHaveLength(2);
  });

  it('a data line that is not JSON fails the step and is not sent again', async () => {
    fake().script({ events: ['data: {not json\n\n'] });
    await expect(stream('gpt-4o')).rejects.toThrow(SyntaxError);
    expect(fake().requests).toHaveLength(1);
  });

  it('an event and data pair without blank lines between them still counts, as does CRLF', async () => {
    const piece = (content: string) => `data: ${JSON.stringify({ choices: [{ delta: { content } }] })}`;
    fake().script({ events: [`event: message\r\n${piece('a')}\r\nevent: message\r\n${piece('b')}\r\n\r\n`], done: false });
    expect((await stream('gpt-4o')).text).toBe('ab');
  });

  it('a connection dropped mid-stream is sent again after 500, 1000 and 2000 ms, at most three more times', async () => {
    const cut = { events: textEvents(['partial']), cutAfter: 1 };
    fake().script(cut, cut, cut, { events: textEvents(['whole']) });
    const chunks: string[] = [];
    const onRateLimit = vi.fn();
    const result = await stream('gpt-4o', { chunks, onRateLimit });
    expect(result.text).toBe('whole');
    expect(chunks).toEqual(['partial', 'partial', 'partial', 'whole']);
    expect(onRateLimit).toHaveBeenCalledTimes(3);
    const gaps = fake().requests.slice(1).map((request, i) => request.receivedAt - fake().requests[i].writes[0].at);
    [500, 1000, 2000].forEach((wait, i) => expect(gaps[i]).toBeGreaterThanOrEqual(wait - 5));

    fake().requests.length = 0;
    fake().script(cut, cut, cut, cut);
    await expect(stream('gpt-4o')).rejects.toThrow(/^fetch failed/);
    expect(fake().requests).toHaveLength(4);
  }, 20000);

  it('a redirect to another port fails the call and that port never sees the key', async () => {
    const other = await startFakeProvider();
    try {
      fake().script({ status: 307, headers: { location: `${other.baseUrl}/chat/completions` }, body: 'moved' });
      await expect(stream('gpt-4o')).rejects.toThrow('307: moved');
      expect(other.requests).toEqual([]);
    } finally {
      await other.close();
    }
  });

  it('an abort during a stalled stream rejects at once and closes the connection', async () => {
    fake().script({ events: textEvents(['first', 'never']), stallAfter: 1 });
    const controller = new AbortController();
    const chunks: string[] = [];
    const pending = stream('gpt-4o', { chunks, signal: controller.signal });
    await eventually(() => expect(chunks).toEqual(['first']));
    controller.abort();
    await expect(pending).rejects.toMatchObject({ name: 'AbortError' });
    await fake().waitForClientClose(0);
    expect(fake().requests).toHaveLength(1);
  });

  it('a key the provider echoes in its failure is taken out of the error text', async () => {
    fake().script({ status: 400, body: `bad key ${KEY} given` });
    const failure: unknown = await stream('gpt-4o').catch((error: unknown) => error);
    expect((failure as Error).message).toBe('400: bad key [key] given');
  });
});

describe('consumeSseStream', () => {
  it('fails for an answer without a body', async () => {
    await expect(consumeSseStream({ status: 200, ok: true, headers: new Headers(), body: null, text: async () => '' }, () => {})).rejects.toThrow(
      'Stream response body is null - provider returned empty response',
    );
  });
});

describe('classifyFinishReason', () => {
  it.each([
    ['stop', 'stop'],
    ['end_turn', 'stop'],
    ['tool_calls', 'tool_calls'],
    ['length', 'length'],
    ['content_filter', 'content_filter'],
    ['function_call', 'function_call_legacy'],
    ['', 'empty'],
  ])('%j gives %s', (reason, kind) => {
    expect(classifyFinishReason(reason)).toBe(kind);
  });

  it('anything else is unknown, with a warning naming it', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(classifyFinishReason('weird')).toBe('unknown');
    expect(warn).toHaveBeenCalledWith('[agentLoop] Unknown finish_reason "weird" — treating as stop');
  });
});
