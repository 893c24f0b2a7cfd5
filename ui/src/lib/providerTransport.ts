import { httpFetch } from './http';
import { isGuiHost } from './ipc';

export interface ProviderRequestInit {
  method: 'POST' | 'GET';
  headers: Record<string, string>;
  body?: string;
  signal?: AbortSignal;
}

/** What the client needs of an answer: the head at once, the body as a stream. */
export interface ProviderResponse {
  readonly status: number;
  readonly ok: boolean;
  readonly headers: Headers;
  readonly body: ReadableStream<Uint8Array> | null;
  text(): Promise<string>;
}

/**
 * Carries one request. It follows no redirect (a redirect is answered as the response itself),
 * so a bearer key never travels to another address, and a transport failure rejects with a text
 * starting "fetch failed", during the head as well as during the body.
 */
export type ProviderTransport = (url: string, init: ProviderRequestInit) => Promise<ProviderResponse>;

// Inside the app the shell's http module carries requests, free of the page's cross-origin rules;
// a page outside the app has only its own fetch.
const shellTransport: ProviderTransport = (url, init) => httpFetch(url, { ...init, redirect: 'manual' });
const pageTransport: ProviderTransport = (url, init) => fetch(url, { ...init, redirect: 'manual' });

let chosen: ProviderTransport | null = null;

export function providerTransport(): ProviderTransport {
  chosen ??= isGuiHost() ? shellTransport : pageTransport;
  return chosen;
}

/** Replaces the transport (tests run the client over Node's own fetch); null goes back to the default. */
export function setProviderTransport(transport: ProviderTransport | null): void {
  chosen = transport;
}
