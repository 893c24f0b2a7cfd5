import { describe, expect, it } from 'vitest';
import { errorText } from './errorText';

describe('errorText', () => {
  it.each([
    ['an error', new Error('disk full'), 'disk full'],
    ['a rejected text', 'invalid args `path`', 'invalid args `path`'],
    ['a plain object with a message', { message: 'permission denied' }, 'permission denied'],
    ['an object without one', { code: 2 }, '[object Object]'],
    ['a number', 42, '42'],
  ])('%s', (_case, value, text) => {
    expect(errorText(value)).toBe(text);
  });
});
