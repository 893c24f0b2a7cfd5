// A scripted OpenAI-compatible provider on 127.0.0.1, for Vitest and the end-to-end suite.
//
//   import { startFakeProvider, textEvents, toolCallEvents } from '<root>/tests/fakes/fake_provider.mjs';
//   const fake = await startFakeProvider();          // fake.baseUrl is "http://127.0.0.1:<port>/v1"
//   fake.script({ events: textEvents(['Hel', 'lo'], { usage: { prompt_tokens: 5, completion_tokens: 2 } }) });
//   fake.script({ status: 429, headers: { 'retry-after': '3' }, body: { error: { message: 'slow down' } } });
//   ... the client POSTs to fake.baseUrl + '/chat/completions' ...
//   fake.requests[0].headers.authorization, fake.requests[0].body.model, fake.requests[0].writes
//   await fake.close();
//
// Each request takes the next scripted reply (a reply may also be a function of the request
// record that returns one); with none left the fake answers 500 "no scripted reply". A reply:
//   status (200), headers, body (an object is sent as JSON, a string as is),
//   events: a list of event-stream pieces: an object is sent as "data: <json>\n\n", a string as
//     written (so "event:" lines, CRLF and pieces without blank lines can be scripted);
//     `done` (true) ends the list with "data: [DONE]";
//   delayMs: a pause before each piece; headDelayMs: a pause before the head;
//   cutAfter: n - the socket is destroyed after n pieces (a dropped connection);
//   stallAfter: n - after n pieces nothing more is written and the connection stays open.
// Every request is recorded: method, path, headers (lower-case names), rawBody, body (parsed JSON
// or null), receivedAt, writes [{ at, bytes }] (times from performance.now()), endedAt, and
// clientClosed (true when the client closed the connection before the reply was complete).

import http from 'node:http';
import { performance } from 'node:perf_hooks';

/** Pieces of a streamed text answer: one chunk per text, then the finish reason, then usage when given. */
export function textEvents(texts, { finishReason = 'stop', usage, model = 'fake-model' } = {}) {
  const events = texts.map((content) => chunk(model, { content }));
  if (finishReason !== null) events.push(chunk(model, {}, finishReason));
  if (usage) events.push({ id: 'chatcmpl-fake', object: 'chat.completion.chunk', model, choices: [], usage });
  return events;
}

/**
 * Pieces of tool-call fragments, one chunk each: [{ index, id?, name?, arguments? }, ...], then
 * the finish reason "tool_calls" (or the one given).
 */
export function toolCallEvents(fragments, { finishReason = 'tool_calls', model = 'fake-model' } = {}) {
  const events = fragments.map(({ index, id, name, arguments: args }) => {
    const call = { ...(index === undefined ? {} : { index }), ...(id ? { id, type: 'function' } : {}), function: {} };
    if (name !== undefined) call.function.name = name;
    if (args !== undefined) call.function.arguments = args;
    return chunk(model, { tool_calls: [call] });
  });
  if (finishReason !== null) events.push(chunk(model, {}, finishReason));
  return events;
}

/** A whole (not streamed) chat completion answer with one message. */
/** One scripted reply that calls one tool with `input`, whole. */
export function toolCallReply(id, name, input) {
  return { events: toolCallEvents([{ index: 0, id, name, arguments: JSON.stringify(input) }]) };
}

export function completionBody(content, { model = 'fake-model', finishReason = 'stop' } = {}) {
  return { id: 'chatcmpl-fake', object: 'chat.completion', model, choices: [{ index: 0, message: { role: 'assistant', content }, finish_reason: finishReason }] };
}

function chunk(model, delta, finishReason = null) {
  return { id: 'chatcmpl-fake', object: 'chat.completion.chunk', model, choices: [{ index: 0, delta, finish_reason: finishReason }] };
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function startFakeProvider({ basePath = '/v1' } = {}) {
  const queue = [];
  const requests = [];
  const sockets = new Set();
  const waiters = [];

  const notify = () => {
    for (const waiter of [...waiters]) {
      if (requests.length >= waiter.count) {
        waiters.splice(waiters.indexOf(waiter), 1);
        waiter.resolve();
      }
    }
  };

  async function reply(record, req, res) {
    const next = queue.shift() ?? { status: 500, body: { error: { type: 'fake_error', message: 'no scripted reply' } } };
    const scripted = typeof next === 'function' ? await next(record) : next;
    const { status = 200, headers = {}, body, events, done = true, delayMs = 0, headDelayMs = 0, cutAfter, stallAfter } = scripted;
    if (headDelayMs) await pause(headDelayMs);
    if (record.clientClosed) return;
    // Resolves once the piece is handed to the socket, so a cut after it never swallows it.
    const write = (text) => {
      const bytes = Buffer.from(text);
      record.writes.push({ at: performance.now(), bytes: bytes.length });
      return new Promise((resolve) => res.write(bytes, resolve));
    };
    if (!events) {
      const text = body === undefined ? '' : typeof body === 'string' ? body : JSON.stringify(body);
      const type = typeof body === 'string' ? 'text/plain' : 'application/json';
      res.writeHead(status, { 'content-type': type, 'content-length': Buffer.byteLength(text), ...headers });
      res.end(text);
      record.endedAt = performance.now();
      return;
    }
    res.writeHead(status, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache', ...headers });
    res.flushHeaders();
    const pieces = events.map((event) => (typeof event === 'string' ? event : `data: ${JSON.stringify(event)}\n\n`));
    if (done) pieces.push('data: [DONE]\n\n');
    for (let i = 0; i < pieces.length; i++) {
      if (cutAfter === i) {
        req.socket.destroy();
        record.endedAt = performance.now();
        return;
      }
      if (stallAfter === i) return;
      if (delayMs) await pause(delayMs);
      if (record.clientClosed) return;
      await write(pieces[i]);
    }
    if (cutAfter === pieces.length) {
      req.socket.destroy();
    } else if (stallAfter !== pieces.length) {
      res.end();
    }
    record.endedAt = performance.now();
  }

  const server = http.createServer((req, res) => {
    const record = {
      method: req.method,
      path: req.url,
      headers: { ...req.headers },
      rawBody: '',
      body: null,
      receivedAt: performance.now(),
      writes: [],
      endedAt: null,
      clientClosed: false,
    };
    res.on('close', () => {
      if (!res.writableFinished) record.clientClosed = true;
    });
    const parts = [];
    req.on('data', (part) => parts.push(part));
    req.on('end', () => {
      record.rawBody = Buffer.concat(parts).toString('utf8');
      try {
        record.body = JSON.parse(record.rawBody);
      } catch {
        record.body = null;
      }
      requests.push(record);
      notify();
      reply(record, req, res).catch((error) => {
        record.error = String(error);
        res.destroy();
      });
    });
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  const origin = `http://127.0.0.1:${port}`;

  return {
    port,
    origin,
    baseUrl: origin + basePath,
    requests,
    /** Queues replies for the next requests, in order. */
    script(...replies) {
      queue.push(...replies);
    },
    /** Replies scripted and not yet taken. */
    get pending() {
      return queue.length;
    },
    /** Resolves once `count` requests have come in. */
    waitForRequests(count, timeoutMs = 10000) {
      if (requests.length >= count) return Promise.resolve();
      return new Promise((resolve, reject) => {
        const waiter = { count, resolve: () => (clearTimeout(timer), resolve()) };
        const timer = setTimeout(() => {
          waiters.splice(waiters.indexOf(waiter), 1);
          reject(new Error(`the fake provider saw ${requests.length} of ${count} requests`));
        }, timeoutMs);
        waiters.push(waiter);
      });
    },
    /** Resolves once the client closed the connection of request `index`. */
    async waitForClientClose(index, timeoutMs = 10000) {
      const until = Date.now() + timeoutMs;
      while (!requests[index]?.clientClosed) {
        if (Date.now() > until) throw new Error(`request ${index} was not closed by the client`);
        await pause(10);
      }
    },
    async close() {
      for (const socket of sockets) socket.destroy();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
