import { base64ToBytes, bytesToBase64 } from './base64';
import { invoke as ipcInvoke } from './ipc';

/** How the client reaches the GUI host's http module: `invoke` of lib/ipc, or a stand-in in tests. */
export type HttpInvoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

export interface HttpRequestOptions {
  method?: string;
  headers?: Record<string, string> | Array<[string, string]>;
  body?: string | Uint8Array;
  signal?: AbortSignal;
  /** "manual" (the default) answers a redirect as the response itself; "follow" follows up to 20. */
  redirect?: 'manual' | 'follow';
  connectTimeoutMs?: number;
}

/** The answer as soon as its head is there; the body arrives as a stream. */
export interface HttpResponse {
  readonly status: number;
  readonly statusText: string;
  /** The address that answered: the last one after followed redirects. */
  readonly url: string;
  readonly ok: boolean;
  readonly headers: Headers;
  readonly body: ReadableStream<Uint8Array>;
  text(): Promise<string>;
  json(): Promise<unknown>;
}

interface ResponseHead {
  status: number;
  statusText: string;
  url: string;
  headers: Array<[string, string]>;
  rid: number;
}

interface BodyChunk {
  data: string;
  done: boolean;
}

const FOLLOWED_REDIRECTS = 20;

// The host rejects with its own text; callers tell transport failures apart by the page fetch's words.
function transportError(error: unknown): TypeError {
  return new TypeError(`fetch failed: ${error instanceof Error ? error.message : String(error)}`);
}

function headerPairs(headers: HttpRequestOptions['headers']): Array<[string, string]> {
  if (!headers) return [];
  return Array.isArray(headers) ? headers : Object.entries(headers);
}

function clientConfig(url: string, options: HttpRequestOptions): Record<string, unknown> {
  const body = typeof options.body === 'string' ? new TextEncoder().encode(options.body) : options.body;
  return {
    method: options.method ?? 'GET',
    url,
    headers: headerPairs(options.headers),
    data: body === undefined ? null : bytesToBase64(body),
    connectTimeout: options.connectTimeoutMs ?? null,
    maxRedirections: options.redirect === 'follow' ? FOLLOWED_REDIRECTS : 0,
  };
}

async function readAll(body: ReadableStream<Uint8Array>): Promise<string> {
  const decoder = new TextDecoder('utf-8');
  let text = '';
  const reader = body.getReader();
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return text + decoder.decode();
    text += decoder.decode(value, { stream: true });
  }
}

/**
 * A fetch over the GUI host's http module, free of the page's cross-origin rules: resolves with
 * status and headers as soon as the head arrived, the body following as a stream. Aborting the
 * signal, or cancelling the body, stops the transfer in the host; failures reject with a
 * TypeError whose text starts "fetch failed", as the page's own fetch does.
 */
export async function httpFetch(url: string, options: HttpRequestOptions = {}, invoke: HttpInvoke = ipcInvoke): Promise<HttpResponse> {
  const { signal } = options;
  signal?.throwIfAborted();
  let rid: number;
  try {
    rid = (await invoke('plugin:http|fetch', { clientConfig: clientConfig(url, options) })) as number;
  } catch (error) {
    throw transportError(error);
  }

  let finished = false;
  const cancel = () => {
    if (finished) return;
    finished = true;
    signal?.removeEventListener('abort', onAbort);
    invoke('plugin:http|fetch_cancel', { rid }).catch(() => {});
  };
  let abortHead: (reason: unknown) => void = () => {};
  let abortBody: (reason: unknown) => void = () => {};
  function onAbort() {
    cancel();
    abortHead(signal?.reason);
    abortBody(signal?.reason);
  }
  if (signal?.aborted) {
    onAbort();
    throw signal.reason;
  }
  signal?.addEventListener('abort', onAbort);

  const aborted = new Promise<never>((_, reject) => (abortHead = reject));
  let head: ResponseHead;
  try {
    head = await Promise.race([invoke('plugin:http|fetch_send', { rid }) as Promise<ResponseHead>, aborted]);
  } catch (error) {
    if (signal?.aborted) throw signal.reason;
    // A failed send has freed its id already.
    finished = true;
    signal?.removeEventListener('abort', onAbort);
    throw transportError(error);
  }
  abortHead = () => {};

  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      abortBody = (reason) => controller.error(reason);
    },
    async pull(controller) {
      let chunk: BodyChunk;
      try {
        chunk = (await invoke('plugin:http|fetch_read_body', { rid: head.rid })) as BodyChunk;
      } catch (error) {
        if (finished) return;
        finished = true;
        signal?.removeEventListener('abort', onAbort);
        controller.error(transportError(error));
        return;
      }
      if (finished) return;
      if (chunk.data) controller.enqueue(base64ToBytes(chunk.data));
      if (chunk.done) {
        finished = true;
        signal?.removeEventListener('abort', onAbort);
        controller.close();
      }
    },
    cancel() {
      cancel();
    },
    // Nothing is asked of the host until the body is read.
  }, { highWaterMark: 0 });

  const headers = new Headers();
  for (const [name, value] of head.headers) headers.append(name, value);
  return {
    status: head.status,
    statusText: head.statusText,
    url: head.url,
    ok: head.status >= 200 && head.status < 300,
    headers,
    body,
    text: () => readAll(body),
    json: async () => JSON.parse(await readAll(body)) as unknown,
  };
}
