// The host's shared terminals' output on its way to the room: queued per stream and flushed for
// all streams together, so a burst costs one frame per stream. Flushes come from a bucket of 5
// refilled 80 times a second: keystroke echoes leave at once even while keys repeat, a flood
// leaves in frames gathered over 12.5 ms, and the sender's 100 frames a second keep room for
// chat, cursors and the SFTP relay. Past 4 MiB
// waiting for a stream the tap holds the shell back (the bridge waits for its promise) instead
// of dropping output or piling it up.
import { onSessionOutput } from '../../services/terminalSessions';
import type { Unsubscribe } from '../../types/api';

export const FLUSH_INTERVAL_MS = 1000 / 80;
const FLUSH_BURST = 5;
export const MAX_WAITING_PER_STREAM = 4 * 1024 * 1024;

export interface ForwarderOutlet {
  /** Sends one stream's joined output. */
  emit(stream: string, text: string): void;
  /** What of a stream the outlet still holds, in characters. */
  waiting(stream: string): number;
}

export class OutputForwarder {
  private readonly queued = new Map<string, string[]>();
  private readonly queuedLength = new Map<string, number>();
  private readonly taps = new Map<string, Unsubscribe>();
  private readonly holds: Array<{ stream: string; release: () => void }> = [];
  private flushTokens = FLUSH_BURST;
  private refilledAt: number;
  private scheduled = false;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly outlet: ForwarderOutlet,
    private readonly now: () => number = () => performance.now(),
  ) {
    this.refilledAt = now();
  }

  /** Forwards the output of `sessionId` as `stream` from now on. */
  tap(stream: string, sessionId: string): void {
    this.untap(stream);
    this.taps.set(stream, onSessionOutput(sessionId, (chunk) => this.push(stream, chunk)));
  }

  untap(stream: string): void {
    this.taps.get(stream)?.();
    this.taps.delete(stream);
    this.queued.delete(stream);
    this.queuedLength.delete(stream);
    this.releaseHolds();
  }

  /** Removes every tap and forgets what waits. */
  clear(): void {
    for (const stream of [...this.taps.keys()]) this.untap(stream);
    this.queued.clear();
    this.queuedLength.clear();
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.scheduled = false;
    this.releaseHolds(true);
  }

  /**
   * Makes `stream` the only one forwarded (tapping `sessionId` when given); what waits of other
   * streams is dropped, what waits of this one still goes out.
   */
  bindOnly(stream: string, sessionId: string | null): void {
    for (const unsubscribe of this.taps.values()) unsubscribe();
    this.taps.clear();
    for (const other of [...this.queued.keys()]) {
      if (other === stream) continue;
      this.queued.delete(other);
      this.queuedLength.delete(other);
    }
    if (sessionId !== null) this.taps.set(stream, onSessionOutput(sessionId, (chunk) => this.push(stream, chunk)));
    this.releaseHolds();
  }

  /** Called when the outlet let some output go: held shells may go on. */
  releaseHolds(all = false): void {
    for (let i = this.holds.length - 1; i >= 0; i -= 1) {
      const hold = this.holds[i];
      if (all || !this.taps.has(hold.stream) || this.waiting(hold.stream) <= MAX_WAITING_PER_STREAM) {
        this.holds.splice(i, 1);
        hold.release();
      }
    }
  }

  private waiting(stream: string): number {
    return (this.queuedLength.get(stream) ?? 0) + this.outlet.waiting(stream);
  }

  private push(stream: string, chunk: string): Promise<void> | undefined {
    if (!this.taps.has(stream)) return undefined;
    const list = this.queued.get(stream);
    if (list) list.push(chunk);
    else this.queued.set(stream, [chunk]);
    this.queuedLength.set(stream, (this.queuedLength.get(stream) ?? 0) + chunk.length);
    this.schedule();
    if (this.waiting(stream) <= MAX_WAITING_PER_STREAM) return undefined;
    return new Promise((release) => this.holds.push({ stream, release }));
  }

  private refill(): void {
    const now = this.now();
    this.flushTokens = Math.min(FLUSH_BURST, this.flushTokens + (now - this.refilledAt) / FLUSH_INTERVAL_MS);
    this.refilledAt = now;
  }

  // With a token left the flush comes at the end of the task, which gathers the task's chunks.
  private schedule(): void {
    if (this.scheduled) return;
    this.scheduled = true;
    this.refill();
    if (this.flushTokens >= 1) queueMicrotask(() => this.flush());
    else this.timer = setTimeout(() => this.flush(), Math.ceil((1 - this.flushTokens) * FLUSH_INTERVAL_MS));
  }

  private flush(): void {
    if (!this.scheduled) return;
    this.scheduled = false;
    this.timer = null;
    this.refill();
    this.flushTokens -= 1;
    const streams = [...this.queued.entries()];
    this.queued.clear();
    this.queuedLength.clear();
    for (const [stream, chunks] of streams) this.outlet.emit(stream, chunks.join(''));
    this.releaseHolds();
  }
}
