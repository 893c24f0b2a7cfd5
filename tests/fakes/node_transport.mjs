// The assistant's provider transport over Node's http client, for tests and benchmarks that run
// the page's client outside the app: it follows no redirect, answers the head first with the
// body as a stream, and reports transport failures as "fetch failed: <text>", as the shell's
// http module does. It keeps no timers of its own on the global clock, so tests may fake it.

import http from 'node:http';

const transportError = (error) => new TypeError(`fetch failed: ${error instanceof Error ? error.message : String(error)}`);

function abortReason(signal) {
  return signal.reason instanceof Error ? signal.reason : new DOMException('The operation was aborted.', 'AbortError');
}

export function nodeTransport(url, init) {
  const { signal } = init;
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(abortReason(signal));
      return;
    }
    const req = http.request(url, { method: init.method, headers: init.headers });
    let settled = false;
    let failBody = () => {};
    const onAbort = () => {
      const reason = abortReason(signal);
      req.destroy();
      if (!settled) reject(reason);
      failBody(reason);
    };
    signal?.addEventListener('abort', onAbort, { once: true });
    const done = () => signal?.removeEventListener('abort', onAbort);
    req.on('error', (error) => {
      done();
      if (signal?.aborted) return;
      if (!settled) reject(transportError(error));
      failBody(transportError(error));
    });
    req.on('response', (res) => {
      settled = true;
      let finished = false;
      const body = new ReadableStream(
        {
          start(controller) {
            failBody = (reason) => {
              if (finished) return;
              finished = true;
              controller.error(reason);
            };
            res.on('data', (chunk) => {
              controller.enqueue(new Uint8Array(chunk));
              if (controller.desiredSize <= 0) res.pause();
            });
            res.on('end', () => {
              done();
              if (finished) return;
              finished = true;
              controller.close();
            });
            res.on('close', () => {
              if (!res.complete) failBody(signal?.aborted ? abortReason(signal) : transportError(new Error('connection closed before the body was complete')));
              done();
            });
            res.on('error', () => {});
          },
          pull() {
            res.resume();
          },
          cancel() {
            finished = true;
            done();
            req.destroy();
          },
        },
        { highWaterMark: 1 },
      );
      const headers = new Headers();
      for (const [name, value] of Object.entries(res.headers)) {
        for (const one of Array.isArray(value) ? value : [value]) headers.append(name, one);
      }
      resolve({
        status: res.statusCode,
        ok: res.statusCode >= 200 && res.statusCode < 300,
        headers,
        body,
        text: () => new Response(body).text(),
      });
    });
    req.end(init.body);
  });
}
