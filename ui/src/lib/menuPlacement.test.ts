import { describe, expect, it } from 'vitest';
import { menuPlacement } from './menuPlacement';

describe('menu placement', () => {
  const view = { width: 1000, height: 800 };
  const menu = { width: 200, height: 140 };
  it.each([
    ['at the pointer where it fits', 100, 100, { left: 100, top: 100 }],
    ['left of the right edge', 900, 100, { left: 800, top: 100 }],
    ['above the bottom edge', 100, 700, { left: 100, top: 660 }],
    ['inside the corner', 1000, 800, { left: 800, top: 660 }],
  ])('%s', (_case, x, y, expected) => expect(menuPlacement({ x, y }, menu, view)).toEqual(expected));

  it('keeps a menu larger than the window at its top left corner', () => {
    expect(menuPlacement({ x: 50, y: 50 }, { width: 1200, height: 900 }, view)).toEqual({ left: 0, top: 0 });
  });
});
