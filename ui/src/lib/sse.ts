/** One server-sent event: its name ("message" when the stream names none) and its data lines joined by LF. */
export interface SseEvent {
  event: string;
  data: string;
}

export type SseListener = (event: SseEvent) => void;

/**
 * Reads an event stream fed in pieces of bytes, as they arrive. Lines may end in CR, LF or CRLF
 * (also a CRLF whose two bytes arrive in different pieces); text is UTF-8, decoded across piece
 * boundaries. A blank line ends an event; an "event:" line after data of the same event ends
 * that event too, since some providers send name and data pairs without blank lines between
 * them. Lines starting with ":" are comments; fields other than "event" and "data" are ignored.
 */
export class SseReader {
  private readonly decoder = new TextDecoder('utf-8');
  private pending = '';
  // A piece that ended in CR: a LF at the start of the next piece belongs to that line end.
  private afterCr = false;
  private name = '';
  private data: string[] = [];

  constructor(private readonly onEvent: SseListener) {}

  push(bytes: Uint8Array): void {
    this.feed(this.decoder.decode(bytes, { stream: true }));
  }

  /** The stream ended: a last line without its line end counts, and data gathered is dispatched. */
  end(): void {
    this.feed(this.decoder.decode());
    if (this.pending !== '') this.line(this.pending);
    this.pending = '';
    this.dispatch();
  }

  private feed(text: string): void {
    let start = 0;
    if (this.afterCr && text.startsWith('\n')) start = 1;
    if (text.length > 0) this.afterCr = false;
    for (let i = start; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c !== 10 && c !== 13) continue;
      this.line(this.pending + text.slice(start, i));
      this.pending = '';
      if (c === 13) {
        if (i + 1 === text.length) this.afterCr = true;
        else if (text.charCodeAt(i + 1) === 10) i++;
      }
      start = i + 1;
    }
    this.pending += text.slice(start);
  }

  private line(line: string): void {
    if (line === '') {
      this.dispatch();
      return;
    }
    if (line.startsWith(':')) return;
    const colon = line.indexOf(':');
    const field = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? '' : line.slice(colon + 1);
    if (value.startsWith(' ')) value = value.slice(1);
    if (field === 'event') {
      this.dispatch();
      this.name = value.trim();
    } else if (field === 'data') {
      this.data.push(value);
    }
  }

  private dispatch(): void {
    if (this.data.length > 0) this.onEvent({ event: this.name || 'message', data: this.data.join('\n') });
    this.data = [];
    this.name = '';
  }
}

/**
 * Reads a body stream to its end and hands each event to `onEvent`. An abort cancels the body at
 * once (also during a read) and rejects with the signal's reason; the body is released on every
 * way out.
 */
export async function readSseStream(body: ReadableStream<Uint8Array>, onEvent: SseListener, signal?: AbortSignal): Promise<void> {
  const reader = body.getReader();
  const sse = new SseReader(onEvent);
  const cancel = () => void reader.cancel(signal?.reason).catch(() => {});
  signal?.addEventListener('abort', cancel, { once: true });
  try {
    for (;;) {
      signal?.throwIfAborted();
      const { value, done } = await reader.read();
      signal?.throwIfAborted();
      if (done) break;
      sse.push(value);
    }
    sse.end();
  } finally {
    signal?.removeEventListener('abort', cancel);
    cancel();
  }
}
