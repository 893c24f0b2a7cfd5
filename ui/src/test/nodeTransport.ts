import type { ProviderResponse, ProviderTransport } from '../features/ai';

// A body that breaks off reads as the shell's http module reports it: "fetch failed: <text>".
function transportFailures(body: ReadableStream<Uint8Array>): ReadableStream<Uint8Array> {
  const reader = body.getReader();
  return new ReadableStream<Uint8Array>({
    async pull(controller) {
      try {
        const { value, done } = await reader.read();
        if (done) controller.close();
        else controller.enqueue(value);
      } catch (error) {
        const text = error instanceof Error ? error.message : String(error);
        controller.error(error instanceof Error && error.name === 'AbortError' ? error : new TypeError(text.startsWith('fetch failed') ? text : `fetch failed: ${text}`));
      }
    },
    cancel: (reason) => reader.cancel(reason),
  }, { highWaterMark: 0 });
}

/** The provider client's transport over Node's own fetch, for tests against a server on loopback. */
export const nodeTransport: ProviderTransport = async (url, init) => {
  const response = await fetch(url, { ...init, redirect: 'manual' });
  const body = response.body ? transportFailures(response.body) : null;
  const wrapped: ProviderResponse = {
    status: response.status,
    ok: response.ok,
    headers: response.headers,
    body,
    text: async () => (body ? new Response(body).text() : ''),
  };
  return wrapped;
};
