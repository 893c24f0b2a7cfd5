import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startFakeProvider, type FakeReply } from '../../../../tests/fakes/fake_provider.mjs';
import { defaultAgentSettings, saveAgentSettings } from './agentSettings';
import { chatRequestInit, fetchJson, fetchWithRetry, OVERLOADED_FAILURE, retryDelay, type QuerySource } from './index';
import { withFakeProvider } from '../../test/fakeProviderPage';

const realSetTimeout = globalThis.setTimeout;
const tick = () => new Promise((resolve) => realSetTimeout(resolve, 2));

const fake = withFakeProvider();
// The waits of the client under test; Node's own fetch keeps timers of its own on the same clock.
let clientWaits: number[] = [];
beforeEach(() => {
  localStorage.clear();
  vi.spyOn(Math, 'random').mockReturnValue(0);
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  clientWaits = [];
  const fakeSetTimeout = globalThis.setTimeout;
  vi.spyOn(globalThis, 'setTimeout').mockImplementation(((callback: () => void, ms?: number) => {
    if (new Error().stack?.includes('providerRequest.ts:')) clientWaits.push(ms ?? 0);
    return fakeSetTimeout(callback, ms);
  }) as typeof setTimeout);
});
afterEach(() => {
  vi.useRealTimers();
});

function setUnattended(on: boolean) {
  const settings = defaultAgentSettings();
  settings.agentRuntime.unattendedMode = on;
  saveAgentSettings(settings);
}

/** Runs a call to its end, stepping the fake clock through each of the client's waits. */
async function settle<T>(call: Promise<T>): Promise<{ outcome: T | Error; waits: number[] }> {
  let outcome: T | Error | undefined;
  let done = false;
  call.then(
    (value) => ((outcome = value), (done = true)),
    (error: Error) => ((outcome = error), (done = true)),
  );
  let stepped = 0;
  while (!done) {
    await tick();
    if (clientWaits.length > stepped) await vi.advanceTimersByTimeAsync(clientWaits[stepped++]);
  }
  return { outcome: outcome as T | Error, waits: clientWaits };
}

const ok: FakeReply = { body: { fine: true } };
const answer = (status: number, headers: Record<string, string> = {}, body = `status ${status}`): FakeReply => ({ status, headers, body });
const times = (count: number, reply: FakeReply) => Array.from({ length: count }, () => reply);

function request(options: { maxRetries?: number; source?: QuerySource; onRateLimit?: () => void } = {}) {
  return fetchWithRetry(`${fake().baseUrl}/chat/completions`, chatRequestInit('sk-k', { model: 'm' }), options.maxRetries ?? 10, options.onRateLimit, options.source ?? 'foreground');
}

describe('fetchWithRetry against the fake provider, with a fake clock', () => {
  it.each<[string, FakeReply[], { unattended?: boolean; source?: QuerySource; maxRetries?: number }, number[], number | string, number]>([
    ['429 with retry-after 3 s waits 3000 ms', [answer(429, { 'retry-after': '3' }), ok], {}, [3000], 200, 1],
    [
      '429 with retry-after 120 s waits 32000 ms, in 5 s slices that each say it still waits',
      [answer(429, { 'retry-after': '120' }), ok],
      {},
      [5000, 5000, 5000, 5000, 5000, 5000, 2000],
      200,
      7,
    ],
    ['three 529 answers in a row fail a normal foreground call', times(3, answer(529)), {}, [500, 1000], OVERLOADED_FAILURE, 2],
    ['a 529 fails a background call at once', [answer(529)], { source: 'background' }, [], OVERLOADED_FAILURE, 0],
    ['a background call retries twice, ignoring retry-after, and waits quietly', times(3, answer(503, { 'retry-after': '30' })), { source: 'background' }, [500, 1000], '503: status 503', 0],
    [
      'an unattended call keeps retrying 529 answers past three and past its own count',
      [...times(6, answer(529)), ok],
      { unattended: true, maxRetries: 3 },
      [500, 1000, 2000, 4000, 5000, 3000, 5000, 5000, 5000, 1000],
      200,
      6 + 4,
    ],
    ['an unattended call honours a retry-after of 120 s', [answer(429, { 'retry-after': '120' }), ok], { unattended: true }, Array(24).fill(5000), 200, 24],
    ['x-should-retry: false stops a 503 at once', [answer(503, { 'x-should-retry': 'false' }, 'busy')], {}, [], '503: busy', 0],
    ['x-should-retry: true retries even a 400', [answer(400, { 'x-should-retry': 'true' }), ok], {}, [500], 200, 0],
    ['a 500 is retried up to the count given, then fails with its body', times(3, answer(500, {}, 'oops')), { maxRetries: 2 }, [500, 1000], '500: oops', 0],
    ['"prompt is too long" in a 400 is a context overflow, not retried', [answer(400, {}, '{"error":"prompt is too long: 300000 tokens"}')], {}, [], 'CONTEXT_OVERFLOW: {"error":"prompt is too long: 300000 tokens"}', 0],
    ['input length that exceeds the context limit is a context overflow', [answer(400, {}, 'Input length 9000 would EXCEED the Context Limit')], {}, [], 'CONTEXT_OVERFLOW: Input length 9000 would EXCEED the Context Limit', 0],
    ['another 400 fails with its status', [answer(400, {}, 'bad field')], {}, [], '400: bad field', 0],
    ['401 fails at once', [answer(401, {}, 'no key')], {}, [], '401: no key', 0],
    ['403 is a permission failure', [answer(403, {}, 'org')], {}, [], 'PERMISSION_DENIED: org', 0],
    ['a 2xx after other answers resets the run of 529s', [answer(529), answer(529), answer(500), answer(529), ok], {}, [500, 1000, 2000, 4000], 200, 3],
  ])('%s', async (_, replies, options, waits, expected, rateLimitCalls) => {
    setUnattended(options.unattended ?? false);
    fake().script(...replies);
    const onRateLimit = vi.fn();
    const result = await settle(request({ ...options, onRateLimit }));
    expect(result.waits).toEqual(waits);
    if (typeof expected === 'number') expect((result.outcome as Response).status).toBe(expected);
    else expect((result.outcome as Error).message).toBe(expected);
    expect(onRateLimit).toHaveBeenCalledTimes(rateLimitCalls);
    expect(fake().requests).toHaveLength(replies.length);
  });

  it('a connection that cannot be made is retried with growing waits, then fails as a fetch failure', async () => {
    const closed = await startFakeProvider();
    const url = `${closed.baseUrl}/chat/completions`;
    await closed.close();
    const onRateLimit = vi.fn();
    const result = await settle(fetchWithRetry(url, chatRequestInit('k', {}), 2, onRateLimit));
    expect(result.waits).toEqual([500, 1000]);
    expect((result.outcome as Error).message).toMatch(/^fetch failed/);
    expect(onRateLimit).toHaveBeenCalledTimes(2);
  });

  it('an abort during a wait ends the call at once, without another request', async () => {
    fake().script(answer(429, { 'retry-after': '20' }));
    const controller = new AbortController();
    const call = fetchWithRetry(`${fake().baseUrl}/chat/completions`, chatRequestInit('k', {}, controller.signal));
    call.catch(() => {});
    while (clientWaits.length === 0) await tick();
    controller.abort();
    await expect(call).rejects.toMatchObject({ name: 'AbortError' });
    expect(fake().requests).toHaveLength(1);
  });

  it('fetchJson answers the parsed body, and a background call retries only twice', async () => {
    fake().script({ body: { choices: [] } });
    expect((await settle(fetchJson(`${fake().baseUrl}/chat/completions`, chatRequestInit('k', {})))).outcome).toEqual({ choices: [] });
    fake().script(...times(3, answer(502)));
    const result = await settle(fetchJson(`${fake().baseUrl}/chat/completions`, chatRequestInit('k', {}), 'background'));
    expect((result.outcome as Error).message).toBe('502: status 502');
  });
});

describe('retryDelay', () => {
  it.each<[number, string | undefined, number, number]>([
    [0, undefined, 0, 500],
    [3, undefined, 0, 4000],
    [0, undefined, 0.999, 624],
    [10, undefined, 0, 32000],
    [10, undefined, 0.999, 39992],
    [0, '3', 0.5, 3000],
    [0, '120', 0.5, 32000],
    [2, '1.5', 0, 2000],
    [1, 'Wed, 21 Oct 2026 07:28:00 GMT', 0, 1000],
  ])('attempt %i with retry-after %j and random %d waits %i ms', (attempt, retryAfter, random, expected) => {
    vi.mocked(Math.random).mockReturnValue(random);
    expect(retryDelay(attempt, retryAfter)).toBe(expected);
  });
});
