import { describe, expect, it } from 'vitest';
import { jetbrainsMonoLigatureJoiner, LIGATURE_GROUP_COUNT, LIGATURE_PATTERN_COUNT } from './terminalLigatures';

describe('jetbrainsMonoLigatureJoiner', () => {
  it('knows 75 patterns in 16 first-character groups', () => {
    expect(LIGATURE_PATTERN_COUNT).toBe(75);
    expect(LIGATURE_GROUP_COUNT).toBe(16);
  });

  it.each([
    ['a ==> b', [[2, 5]]],
    ['x ===> y', [[2, 6]]],
    ['<~>', [[0, 3]]],
    ['plain text', []],
    ['a-b', []],
    ['a != b && c >= d', [[2, 4], [7, 9], [12, 14]]],
    ['/* x */ // y', [[0, 2], [5, 7], [8, 10]]],
    ['-->>', [[0, 3]]],
    ['::: ...', [[0, 3], [4, 7]]],
  ])('%j joins %j', (text, ranges) => {
    expect(jetbrainsMonoLigatureJoiner(text)).toEqual(ranges);
  });
});
