// A guest's text of each shared terminal, kept so that a mirror mounted late still shows the
// screen, and handed to the mirrors as it arrives.
import { safeCutIndex } from '../../lib/escapeSequences';
import type { Unsubscribe } from '../../types/api';

export const GUEST_BUFFER_CAP = 256 * 1024;

export type MirrorSubscriber = (text: string) => void;

export class GuestMirrors {
  private readonly buffers = new Map<string, { chunks: string[]; length: number }>();
  private readonly subscribers = new Map<string, Set<MirrorSubscriber>>();

  append(stream: string, text: string): void {
    if (!text) return;
    let buffer = this.buffers.get(stream);
    if (!buffer) {
      buffer = { chunks: [], length: 0 };
      this.buffers.set(stream, buffer);
    }
    buffer.chunks.push(text);
    buffer.length += text.length;
    if (buffer.length > GUEST_BUFFER_CAP) {
      const joined = buffer.chunks.join('');
      const kept = joined.slice(safeCutIndex(joined, GUEST_BUFFER_CAP));
      buffer.chunks = [kept];
      buffer.length = kept.length;
    }
    for (const subscriber of [...(this.subscribers.get(stream) ?? [])]) subscriber(text);
  }

  /** Everything kept for `stream` comes first, in one call, then the live text. */
  subscribe(stream: string, subscriber: MirrorSubscriber): Unsubscribe {
    const kept = this.buffered(stream);
    if (kept) subscriber(kept);
    let set = this.subscribers.get(stream);
    if (!set) {
      set = new Set();
      this.subscribers.set(stream, set);
    }
    const own = set;
    own.add(subscriber);
    return () => {
      own.delete(subscriber);
    };
  }

  buffered(stream: string): string {
    const buffer = this.buffers.get(stream);
    if (!buffer) return '';
    if (buffer.chunks.length > 1) buffer.chunks = [buffer.chunks.join('')];
    return buffer.chunks[0] ?? '';
  }

  /** Forgets the text; mirrors stay subscribed for the next session's streams. */
  clear(): void {
    this.buffers.clear();
  }
}
