import { OutputHold } from './outputHold';

// Parse time given to one write: the rest of a 60 Hz frame stays for painting and keys.
export const SLICE_BUDGET_MS = 8;
export const MIN_SLICE = 16 * 1024;
export const MAX_SLICE = 256 * 1024;
// Until the parser's rate is known.
export const FIRST_SLICE = 64 * 1024;
// Output kept waiting beyond what is being parsed: the next batch is asked for while this much
// is still to parse, so the parser never waits for it; the source is held past the high mark.
export const LOW_SLICES = 2;
export const HIGH_SLICES = 4;
// Writes shorter than this (an echo, a prompt) say nothing of the rate.
export const RATE_SAMPLE_MIN = 8 * 1024;
const RATE_WEIGHT = 0.25;

/** Characters per write: what the parser gets through in one slice's budget at `charsPerMs`. */
export function sliceLength(charsPerMs: number | null): number {
  if (charsPerMs === null) return FIRST_SLICE;
  return Math.min(MAX_SLICE, Math.max(MIN_SLICE, Math.round(charsPerMs * SLICE_BUDGET_MS)));
}

/**
 * The parser's rate after a write of `chars` took `elapsedMs` from the call to its callback.
 * The clock ticks in whole milliseconds, so a write seen to take none counts as one.
 */
export function nextRate(previous: number | null, chars: number, elapsedMs: number): number | null {
  if (chars < RATE_SAMPLE_MIN) return previous;
  const rate = chars / Math.max(1, elapsedMs);
  return previous === null ? rate : previous + (rate - previous) * RATE_WEIGHT;
}

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

/** Parses `text` and calls `done` once it is parsed: xterm.js's write. */
export type ParserWrite = (text: string, done: () => void) => void;

/**
 * Feeds output to the terminal's parser one slice at a time, each sized by the parser's own
 * measured rate, the next one given from the last one's callback. What waits beyond a few
 * slices holds the source back, so a key's echo behind a flood waits only that long.
 */
export class OutputFeed {
  private readonly queue: string[] = [];
  private rate: number | null = null;
  private writing = false;
  private stopped = false;
  private readonly hold = new OutputHold(FIRST_SLICE * HIGH_SLICES, FIRST_SLICE * LOW_SLICES);

  constructor(
    private readonly write: ParserWrite,
    private readonly now: () => number = () => performance.now(),
  ) {}

  /** Takes a chunk of output; a returned promise holds the source back until it settles. */
  push(chunk: string): Promise<void> | undefined {
    if (this.stopped || !chunk) return undefined;
    this.queue.push(chunk);
    const held = this.hold.added(chunk.length);
    if (!this.writing) this.writeNext();
    return held;
  }

  /** Stops feeding and lets a held source go (the view is going away). */
  stop(): void {
    this.stopped = true;
    this.queue.length = 0;
    this.hold.letGo();
  }

  private writeNext(): void {
    const slice = this.takeSlice(sliceLength(this.rate));
    if (!slice) return;
    this.writing = true;
    const started = this.now();
    this.write(slice, () => {
      this.writing = false;
      if (this.stopped) return;
      this.rate = nextRate(this.rate, slice.length, this.now() - started);
      const length = sliceLength(this.rate);
      this.hold.setWaters(length * HIGH_SLICES, length * LOW_SLICES);
      this.hold.parsed(slice.length);
      this.writeNext();
    });
  }

  // Whole chunks while they fit, the first one cut when it alone is longer.
  private takeSlice(most: number): string {
    let slice = '';
    while (this.queue.length > 0) {
      const next = this.queue[0];
      const room = most - slice.length;
      if (next.length <= room) {
        slice += next;
        this.queue.shift();
        continue;
      }
      if (slice === '') {
        // A surrogate pair stays whole.
        const cut = isHighSurrogate(next.charCodeAt(room - 1)) ? room - 1 : room;
        slice = next.slice(0, cut);
        this.queue[0] = next.slice(cut);
      }
      break;
    }
    return slice;
  }
}
