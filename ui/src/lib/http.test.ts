import { describe, expect, it } from 'vitest';
import { httpFetch, type HttpRequestOptions } from './http';

interface Call {
  command: string;
  args: Record<string, unknown>;
}

const b64 = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)));

/**
 * The host's http module as the page sees it: one prepared request whose head and body pieces
 * the test hands out when it wants; `hold` keeps a command unanswered.
 */
function scriptedHost(pieces: string[] = [], hold: string[] = []) {
  const calls: Call[] = [];
  const body = [...pieces];
  const invoke = async (command: string, args: Record<string, unknown>) => {
    calls.push({ command, args });
    if (hold.includes(command)) return new Promise(() => {});
    switch (command) {
      case 'plugin:http|fetch':
        return 7;
      case 'plugin:http|fetch_send':
        return { status: 302, statusText: 'Found', url: 'http://a.test/x', headers: [['Location', '/y'], ['X-Two', 'a'], ['x-two', 'b']], rid: 7 };
      case 'plugin:http|fetch_read_body': {
        const next = body.shift();
        return { data: next === undefined ? '' : b64(next), done: body.length === 0 };
      }
      default:
        return null;
    }
  };
  const sent = (command: string) => calls.filter((call) => call.command === `plugin:http|${command}`);
  return { invoke, calls, sent };
}

describe('httpFetch', () => {
  it.each<[string, HttpRequestOptions, Record<string, unknown>]>([
    ['a plain GET, redirects off', {}, { method: 'GET', headers: [], data: null, connectTimeout: null, maxRedirections: 0 }],
    ['redirects followed when asked', { redirect: 'follow' }, { maxRedirections: 20 }],
    ['a text body as UTF-8', { method: 'POST', body: 'ü' }, { method: 'POST', data: 'w7w=' }],
    ['a byte body', { method: 'PUT', body: new Uint8Array([0, 255]) }, { data: 'AP8=' }],
    ['headers from a record', { headers: { Authorization: 'Bearer k', 'Content-Type': 'application/json' } }, { headers: [['Authorization', 'Bearer k'], ['Content-Type', 'application/json']] }],
    ['headers as pairs', { headers: [['X-A', '1'], ['X-A', '2']] }, { headers: [['X-A', '1'], ['X-A', '2']] }],
    ['a connect time-out', { connectTimeoutMs: 1500 }, { connectTimeout: 1500 }],
  ])('describes %s to the host', async (_name, options, expected) => {
    const host = scriptedHost(['']);
    await httpFetch('http://a.test/x', options, host.invoke);
    expect(host.sent('fetch')[0].args.clientConfig).toMatchObject({ url: 'http://a.test/x', ...expected });
  });

  it('answers with the head before any of the body is read, then streams the body in its pieces', async () => {
    const host = scriptedHost(['Grü', 'ße']);
    const response = await httpFetch('http://a.test/x', {}, host.invoke);
    expect(host.sent('fetch_read_body')).toHaveLength(0);
    expect([response.status, response.statusText, response.ok, response.url]).toEqual([302, 'Found', false, 'http://a.test/x']);
    expect(response.headers.get('location')).toBe('/y');
    expect(response.headers.get('x-two')).toBe('a, b');
    const reader = response.body.getReader();
    const first = await reader.read();
    expect(new TextDecoder().decode(first.value)).toBe('Grü');
    expect(host.sent('fetch_read_body')).toHaveLength(1);
    expect(new TextDecoder().decode((await reader.read()).value)).toBe('ße');
    expect((await reader.read()).done).toBe(true);
    expect(host.sent('fetch_cancel')).toHaveLength(0);
  });

  it('reads a whole body as text and as JSON', async () => {
    expect(await (await httpFetch('u', {}, scriptedHost(['{"a":', '"ü"}']).invoke)).json()).toEqual({ a: 'ü' });
    expect(await (await httpFetch('u', {}, scriptedHost(['one ', 'two']).invoke)).text()).toBe('one two');
  });

  it.each([
    ['while the head is awaited', ['plugin:http|fetch_send']],
    ['while a body read is awaited', ['plugin:http|fetch_read_body']],
  ])('an abort %s cancels the transfer and rejects with the reason', async (_name, hold) => {
    const host = scriptedHost(['never'], hold);
    const controller = new AbortController();
    const started = httpFetch('http://a.test/x', { signal: controller.signal }, host.invoke);
    const reading = started.then((response) => response.body.getReader().read());
    await new Promise((resolve) => setTimeout(resolve, 0));
    controller.abort(new DOMException('stop', 'AbortError'));
    await expect(reading).rejects.toMatchObject({ name: 'AbortError' });
    expect(host.sent('fetch_cancel')).toEqual([{ command: 'plugin:http|fetch_cancel', args: { rid: 7 } }]);
  });

  it('sends nothing under a signal that aborted before', async () => {
    const host = scriptedHost();
    await expect(httpFetch('u', { signal: AbortSignal.abort() }, host.invoke)).rejects.toMatchObject({ name: 'AbortError' });
    expect(host.calls).toEqual([]);
  });

  it('cancelling the body stops the transfer; an abort after the end sends nothing', async () => {
    const cancelled = scriptedHost(['a', 'b']);
    const response = await httpFetch('u', {}, cancelled.invoke);
    await response.body.cancel();
    expect(cancelled.sent('fetch_cancel')).toHaveLength(1);

    const ended = scriptedHost(['a']);
    const controller = new AbortController();
    await (await httpFetch('u', { signal: controller.signal }, ended.invoke)).text();
    controller.abort();
    expect(ended.sent('fetch_cancel')).toHaveLength(0);
  });

  it.each([
    ['the request is refused', 'plugin:http|fetch'],
    ['the exchange fails before the head', 'plugin:http|fetch_send'],
    ['the body breaks off', 'plugin:http|fetch_read_body'],
  ])('when %s the failure is a TypeError that says fetch failed and why', async (_name, failing) => {
    const host = scriptedHost(['a']);
    const invoke = (command: string, args: Record<string, unknown>) =>
      command === failing ? Promise.reject('Failure when receiving data from the peer') : host.invoke(command, args);
    const outcome = httpFetch('u', {}, invoke).then((response) => response.text());
    await expect(outcome).rejects.toThrow(new TypeError('fetch failed: Failure when receiving data from the peer'));
    expect(host.sent('fetch_cancel')).toHaveLength(0);
  });
});
