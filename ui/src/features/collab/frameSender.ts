// One sender per socket: every outgoing frame passes here, is measured and paced. The service
// drops frames over 512 KB and past 120 a second, both silently, so the sender refuses what is
// too large and keeps its own rate under that limit with a margin.
import { SOCKET_OPEN, type CollabSocket } from './collabSocket';
import { utf8Length } from '../../lib/utf8';
import { MAX_FRAME_BYTES } from './frameSize';
import type { CollabClientMessage } from './frames';

export const FRAMES_PER_SECOND = 100;
const RATE_WINDOW_MS = 1000;
// The socket's own buffer is kept short, so that waiting happens here where it is counted.
const SOCKET_BUFFER_LIMIT = 1024 * 1024;
const BUFFER_RECHECK_MS = 5;

interface QueuedFrame {
  text: string;
  stream: string | null;
}

export interface FrameSenderEvents {
  /** A frame too large to send, by its type. */
  refused(type: string, bytes: number): void;
  /** Frames of a stream left the queue. */
  drained(): void;
}

export class FrameSender {
  private readonly queue: QueuedFrame[] = [];
  private readonly waitingByStream = new Map<string, number>();
  // Send times within the last second, oldest first.
  private readonly sentAt: number[] = [];
  private timer: ReturnType<typeof setTimeout> | null = null;
  private disposed = false;

  constructor(
    private readonly socket: CollabSocket,
    private readonly events: FrameSenderEvents,
    private readonly now: () => number = () => performance.now(),
  ) {}

  /** Queues one frame; false when it is too large to ever send. */
  send(frame: CollabClientMessage): boolean {
    const stream = frame.type === 'data' || frame.type === 'snapshot' ? frame.stream : null;
    return this.sendSerialized(JSON.stringify(frame), frame.type, stream);
  }

  /** Queues one frame already in JSON, of `type` (a terminal frame with its `stream`). */
  sendSerialized(text: string, type: string, stream: string | null): boolean {
    const bytes = utf8Length(text);
    if (bytes > MAX_FRAME_BYTES) {
      this.events.refused(type, bytes);
      return false;
    }
    if (this.disposed || this.socket.readyState !== SOCKET_OPEN) return true;
    this.queue.push({ text, stream });
    if (stream !== null) this.waitingByStream.set(stream, (this.waitingByStream.get(stream) ?? 0) + text.length);
    this.drain();
    return true;
  }

  /** Characters of terminal frames of `stream` not yet handed to the socket. */
  waiting(stream: string): number {
    return this.waitingByStream.get(stream) ?? 0;
  }

  dispose(): void {
    this.disposed = true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.queue.length = 0;
    this.waitingByStream.clear();
    this.events.drained();
  }

  private drain(): void {
    if (this.timer !== null || this.disposed) return;
    let sentAny = false;
    while (this.queue.length > 0) {
      if (this.socket.readyState !== SOCKET_OPEN) {
        this.dispose();
        return;
      }
      const now = this.now();
      while (this.sentAt.length > 0 && now - this.sentAt[0] >= RATE_WINDOW_MS) this.sentAt.shift();
      const wait =
        this.sentAt.length >= FRAMES_PER_SECOND
          ? this.sentAt[0] + RATE_WINDOW_MS - now
          : this.socket.bufferedAmount > SOCKET_BUFFER_LIMIT
            ? BUFFER_RECHECK_MS
            : 0;
      if (wait > 0) {
        this.timer = setTimeout(() => {
          this.timer = null;
          this.drain();
        }, Math.ceil(wait));
        break;
      }
      const frame = this.queue.shift()!;
      this.socket.send(frame.text);
      this.sentAt.push(now);
      if (frame.stream !== null) {
        const left = (this.waitingByStream.get(frame.stream) ?? 0) - frame.text.length;
        if (left > 0) this.waitingByStream.set(frame.stream, left);
        else this.waitingByStream.delete(frame.stream);
        sentAny = true;
      }
    }
    if (sentAny) this.events.drained();
  }
}
