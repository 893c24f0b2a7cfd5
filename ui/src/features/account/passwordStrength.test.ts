import { describe, expect, it } from 'vitest';
import { passwordStrength } from './passwordStrength';

describe('passwordStrength', () => {
  it.each([
    ['', 0, 'Too short'],
    ['abcdefg', 0, 'Too short'],
    ['abcdefgh', 1, 'Weak'],
    ['abcdefgh1', 1, 'Weak'],
    ['Abcdefgh1', 2, 'Fair'],
    ['Abcdefgh1!', 3, 'Strong'],
    ['abcdefghijkl1', 2, 'Fair'],
    ['Abcdefghijkl1!', 3, 'Strong'],
    ['ÄÖÜäöüßé', 1, 'Weak'],
  ])('%j scores %i, %s', (password, score, label) => {
    expect(passwordStrength(password)).toEqual({ score, label });
  });
});
