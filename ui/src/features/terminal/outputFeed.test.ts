import { describe, expect, it } from 'vitest';
import { FIRST_SLICE, HIGH_SLICES, LOW_SLICES, MAX_SLICE, MIN_SLICE, OutputFeed, nextRate, sliceLength } from './outputFeed';

const settled = async (promise: Promise<void> | undefined) => {
  let done = false;
  void promise?.then(() => (done = true));
  await Promise.resolve();
  await Promise.resolve();
  return done;
};

// A parser that finishes a write only when the test says so, on a clock the test moves.
function heldParser() {
  const writes: { text: string; done: () => void }[] = [];
  const clock = { now: 0 };
  const feed = new OutputFeed(
    (text, done) => void writes.push({ text, done }),
    () => clock.now,
  );
  const finish = (ms: number) => {
    clock.now += ms;
    writes[writes.length - 1].done();
  };
  return { feed, writes, clock, finish };
}

describe('sliceLength', () => {
  it.each([
    ['no rate measured yet', null, FIRST_SLICE],
    ['a slow parser gets the smallest slice', 100, MIN_SLICE],
    ['10,000 characters a millisecond: 8 ms of parsing', 10_000, 80_000],
    ['a fast parser is capped', 1_000_000, MAX_SLICE],
  ])('%s', (_name, rate, expected) => {
    expect(sliceLength(rate)).toBe(expected);
  });
});

describe('nextRate', () => {
  it.each([
    ['a short write (an echo) leaves the rate as it was', 5_000, 100, 20, 5_000],
    ['the first long write sets it', null, 80_000, 10, 8_000],
    ['later writes move it a quarter of the way', 8_000, 80_000, 5, 10_000],
    ['a write seen to take no time counts as one millisecond', null, 20_000, 0, 20_000],
  ])('%s', (_name, previous, chars, elapsed, expected) => {
    expect(nextRate(previous, chars, elapsed)).toBe(expected);
  });
});

describe('OutputFeed', () => {
  it('writes at once when idle, one write at a time, and joins what waited into the next', () => {
    const p = heldParser();
    p.feed.push('a');
    p.feed.push('b');
    p.feed.push('c');
    expect(p.writes.map((w) => w.text)).toEqual(['a']);
    p.finish(1);
    expect(p.writes.map((w) => w.text)).toEqual(['a', 'bc']);
    p.finish(1);
    expect(p.writes).toHaveLength(2);
  });

  it('cuts a chunk longer than a slice, in order, keeping a surrogate pair whole', () => {
    const p = heldParser();
    p.feed.push('x');
    const long = 'y'.repeat(FIRST_SLICE - 1) + '\u{1F600}' + 'z'.repeat(10);
    p.feed.push(long);
    p.finish(1);
    p.finish(1);
    const texts = p.writes.map((w) => w.text);
    expect(texts[1]).toHaveLength(FIRST_SLICE - 1);
    expect(texts.join('')).toBe('x' + long);
  });

  it('sizes slices by the measured rate', () => {
    const p = heldParser();
    const flood = 'y'.repeat(MAX_SLICE);
    p.feed.push(flood);
    p.feed.push(flood);
    // 64 Ki characters in 32 ms: 2048 a millisecond, so the next slice is the smallest.
    p.finish(32);
    expect(p.writes[1].text).toHaveLength(MIN_SLICE);
  });

  it('holds the source past the high mark until the parser is down to the low one, and lets go when stopped', async () => {
    const p = heldParser();
    const chunk = 'y'.repeat(FIRST_SLICE);
    const holds = Array.from({ length: HIGH_SLICES + 2 }, () => p.feed.push(chunk));
    expect(holds.slice(0, HIGH_SLICES).every((hold) => hold === undefined)).toBe(true);
    const held = holds[HIGH_SLICES];
    expect(held).toBeInstanceOf(Promise);
    expect(holds[HIGH_SLICES + 1]).toBe(held);
    // Each slice parsed at 8 characters a microsecond keeps the marks where they were.
    for (let i = 0; i < HIGH_SLICES + 1 - LOW_SLICES; i++) {
      p.finish(8);
      expect(await settled(held)).toBe(false);
    }
    p.finish(8);
    expect(await settled(held)).toBe(true);

    const again = Array.from({ length: HIGH_SLICES + 1 }, () => p.feed.push(chunk)).find((hold) => hold);
    p.feed.stop();
    expect(await settled(again)).toBe(true);
    expect(p.feed.push(chunk)).toBeUndefined();
  });
});
