import { describe, expect, it } from 'vitest';
import { readSseStream, SseReader, type SseEvent } from './sse';

const utf8 = (text: string) => new TextEncoder().encode(text);

function readPieces(pieces: Uint8Array[]): SseEvent[] {
  const events: SseEvent[] = [];
  const reader = new SseReader((event) => events.push(event));
  for (const piece of pieces) reader.push(piece);
  reader.end();
  return events;
}

const read = (text: string) => readPieces([utf8(text)]);

// A provider's streamed completion as it came off the wire: CRLF line ends, a comment, a
// two-line data field, text outside ASCII and a last event that the stream ends without a blank line.
const recorded = [
  ': keep-alive',
  'event: message',
  'data: {"choices":[{"delta":{"content":"Grüße "}}]}',
  '',
  'data: {"choices":[{"delta":{"content":"— 東京 🚀"}}]}',
  '',
  'data: first line',
  'data: second line',
  '',
  'event: done',
  'data: [DONE]',
].join('\r\n');

const recordedEvents: SseEvent[] = [
  { event: 'message', data: '{"choices":[{"delta":{"content":"Grüße "}}]}' },
  { event: 'message', data: '{"choices":[{"delta":{"content":"— 東京 🚀"}}]}' },
  { event: 'message', data: 'first line\nsecond line' },
  { event: 'done', data: '[DONE]' },
];

describe('SseReader', () => {
  it.each([
    ['LF line ends', 'data: a\n\ndata: b\n\n', [{ event: 'message', data: 'a' }, { event: 'message', data: 'b' }]],
    ['CR line ends', 'data: a\r\rdata: b\r\r', [{ event: 'message', data: 'a' }, { event: 'message', data: 'b' }]],
    ['CRLF line ends', 'data: a\r\n\r\ndata: b\r\n\r\n', [{ event: 'message', data: 'a' }, { event: 'message', data: 'b' }]],
    ['mixed line ends', 'data: a\r\n\ndata: b\r\rdata: c\n\r\n', [{ event: 'message', data: 'a' }, { event: 'message', data: 'b' }, { event: 'message', data: 'c' }]],
    ['multi-line data', 'data: one\ndata:two\ndata:  three\n\n', [{ event: 'message', data: 'one\ntwo\n three' }]],
    ['an empty data field', 'data\ndata:\n\n', [{ event: 'message', data: '\n' }]],
    ['comments and unknown fields', ': hello\nid: 7\nretry: 10\ndata: x\n: bye\n\n', [{ event: 'message', data: 'x' }]],
    ['a named event', 'event:  delta \ndata: x\n\n', [{ event: 'delta', data: 'x' }]],
    ['event lines without blank lines between pairs', 'event: a\ndata: 1\nevent: b\ndata: 2\n', [{ event: 'a', data: '1' }, { event: 'b', data: '2' }]],
    ['a blank line without data', '\n\nevent: a\n\ndata: x\n\n', [{ event: 'message', data: 'x' }]],
    ['a last event without its blank line', 'data: a\n\ndata: tail', [{ event: 'message', data: 'a' }, { event: 'message', data: 'tail' }]],
  ])('%s', (_name, text, expected) => {
    expect(read(text)).toEqual(expected);
  });

  it('reads the recorded stream whole', () => {
    expect(read(recorded)).toEqual(recordedEvents);
  });

  it('reads the recorded stream cut into two reads at every byte offset', () => {
    const bytes = utf8(recorded);
    for (let cut = 0; cut <= bytes.length; cut++) {
      expect(readPieces([bytes.subarray(0, cut), bytes.subarray(cut)]), `cut at byte ${cut}`).toEqual(recordedEvents);
    }
  });

  it('reads the recorded stream fed one byte at a time', () => {
    const bytes = utf8(recorded);
    expect(readPieces(Array.from(bytes, (_, i) => bytes.subarray(i, i + 1)))).toEqual(recordedEvents);
  });

  it('counts a CR that ends one read and a LF that starts the next as one line end', () => {
    expect(readPieces([utf8('data: a\r'), utf8('\ndata: b\r'), utf8('\n\r'), utf8('\n')])).toEqual([{ event: 'message', data: 'a\nb' }]);
  });

  it('waits for an empty read before it decides that a CR stood alone', () => {
    expect(readPieces([utf8('data: a\r'), new Uint8Array(), utf8('\ndata: b\n\n')])).toEqual([{ event: 'message', data: 'a\nb' }]);
  });
});

function bodyOf(pieces: string[]): { body: ReadableStream<Uint8Array>; cancelled: () => boolean } {
  let cancelled = false;
  const queue = pieces.map(utf8);
  const body = new ReadableStream<Uint8Array>({
    pull(controller) {
      const next = queue.shift();
      if (next) controller.enqueue(next);
      // The last piece never ends the body: the stream stays open as a provider's would.
    },
    cancel() {
      cancelled = true;
    },
  });
  return { body, cancelled: () => cancelled };
}

describe('readSseStream', () => {
  it('hands events over as they arrive and releases the body at its end', async () => {
    const events: string[] = [];
    const pieces = ['data: one\n', '\ndata: two\n\n'];
    const body = new ReadableStream<Uint8Array>({
      start(controller) {
        for (const piece of pieces) controller.enqueue(utf8(piece));
        controller.close();
      },
    });
    await readSseStream(body, (event) => events.push(event.data));
    expect(events).toEqual(['one', 'two']);
  });

  it('stops a read that waits when the signal aborts, and cancels the body', async () => {
    const { body, cancelled } = bodyOf(['data: one\n\n']);
    const controller = new AbortController();
    const events: string[] = [];
    const reading = readSseStream(body, (event) => {
      events.push(event.data);
      queueMicrotask(() => controller.abort(new DOMException('stopped', 'AbortError')));
    }, controller.signal);
    await expect(reading).rejects.toMatchObject({ name: 'AbortError' });
    expect(events).toEqual(['one']);
    expect(cancelled()).toBe(true);
  });

  it('does not read at all under a signal that aborted before', async () => {
    const { body, cancelled } = bodyOf(['data: one\n\n']);
    const events: string[] = [];
    await expect(readSseStream(body, (event) => events.push(event.data), AbortSignal.abort())).rejects.toMatchObject({ name: 'AbortError' });
    expect(events).toEqual([]);
    expect(cancelled()).toBe(true);
  });
});
