import { describe, expect, it } from 'vitest';
import { cycledTab } from './tabActions';

describe('cycling tabs', () => {
  it.each([
    [['h'], 'h', 'next', null],
    [[], null, 'next', null],
    [['h', 'a', 'b'], 'h', 'next', 'a'],
    [['h', 'a', 'b'], 'b', 'next', 'h'],
    [['h', 'a', 'b'], 'h', 'prev', 'b'],
    [['h', 'a', 'b'], null, 'next', 'a'],
    [['h', 'a', 'b'], 'gone', 'prev', 'b'],
  ] as const)('%j from %s going %s focuses %s', (order, focused, direction, expected) => {
    expect(cycledTab(order, focused, direction)).toBe(expected);
  });
});
