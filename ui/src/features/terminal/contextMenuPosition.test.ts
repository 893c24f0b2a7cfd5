import { describe, expect, it } from 'vitest';
import { contextMenuPosition } from './contextMenuPosition';

describe('contextMenuPosition', () => {
  const box = { left: 100, top: 50, width: 300, height: 200 };
  it.each([
    ['near the bottom-right corner', { x: 390, y: 240 }, { left: 96, top: 84 }],
    ['in the middle', { x: 150, y: 80 }, { left: 50, top: 30 }],
    ['at the top-left edge', { x: 101, y: 51 }, { left: 4, top: 4 }],
  ])('keeps the menu inside the container %s', (_case, pointer, expected) => {
    expect(contextMenuPosition(pointer, box)).toEqual(expected);
  });
});
