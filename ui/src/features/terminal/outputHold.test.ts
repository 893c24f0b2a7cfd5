import { describe, expect, it } from 'vitest';
import { OutputHold } from './outputHold';

const settled = async (promise: Promise<void> | undefined) => {
  let done = false;
  void promise?.then(() => (done = true));
  await Promise.resolve();
  await Promise.resolve();
  return done;
};

describe('OutputHold', () => {
  it('lets output through up to the high water', () => {
    const hold = new OutputHold(100, 20);
    expect(hold.added(60)).toBeUndefined();
    expect(hold.added(40)).toBeUndefined();
  });

  it('holds every chunk past the high water with one promise until the parser is down to the low water', async () => {
    const hold = new OutputHold(100, 20);
    hold.added(90);
    const first = hold.added(30);
    // Pushes already on their way while the first is held: each must wait as well.
    expect(hold.added(30)).toBe(first);
    expect(hold.added(30)).toBe(first);
    hold.parsed(90);
    expect(await settled(first)).toBe(false);
    // Still held between the two marks.
    expect(hold.added(5)).toBe(first);
    hold.parsed(30);
    hold.parsed(30);
    expect(await settled(first)).toBe(false);
    hold.parsed(30);
    expect(await settled(first)).toBe(true);
    expect(hold.added(10)).toBeUndefined();
  });

  it('holds anew after a release, and lets go at once when the view goes', async () => {
    const hold = new OutputHold(100, 20);
    const first = hold.added(150);
    hold.parsed(150);
    expect(await settled(first)).toBe(true);
    const second = hold.added(150);
    expect(second).not.toBe(first);
    hold.letGo();
    expect(await settled(second)).toBe(true);
  });
});
