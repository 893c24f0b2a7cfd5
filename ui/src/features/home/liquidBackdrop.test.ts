import { describe, expect, it } from 'vitest';
import { backingSize, blurPixels, ORBS, orbShape } from './liquidBackdrop';

describe('liquid backdrop', () => {
  it.each([
    [1920, 1080, 480, 270, 19],
    [1280, 800, 480, 300, 19],
    [300, 200, 300, 200, 12],
    [0, 0, 1, 1, 2],
    [2000, 3, 480, 1, 19],
  ])('a %ix%i display draws into %ix%i with a %ipx blur', (w, h, bw, bh, blur) => {
    expect(backingSize(w, h)).toEqual({ width: bw, height: bh });
    expect(blurPixels(bw)).toBe(blur);
  });

  it('places an orb by its drift and fades it out at the rim', () => {
    const shape = orbShape(ORBS[0], 0, 480, 270);
    expect(shape.x).toBeCloseTo(0.18 * 480);
    expect(shape.y).toBeCloseTo((0.22 + Math.sin(1.4) * 0.07) * 270);
    expect(shape.rx).toBeCloseTo(0.52 * 270);
    expect(shape.ry).toBeCloseTo(0.52 * 270 * 0.68);
    expect(shape.stops.map(([at]) => at)).toEqual([0, 0.35, 0.7, 1]);
    expect(shape.stops[0][1]).toBe('hsla(188, 65%, 44%, 0.18)');
    expect(shape.stops[2][1]).toMatch(/^hsla\(188, 55%, 36%, 0\.0324\d*\)$/);
    expect(shape.stops[3][1]).toBe('hsla(188, 65%, 44%, 0)');
  });
});
