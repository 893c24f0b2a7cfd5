import { describe, expect, it } from 'vitest';
import { hasControlCharacter, shellQuoteSingle } from './shellWords';

describe('shellQuoteSingle and control characters', () => {
  it.each([
    ["it's", `'it'"'"'s'`],
    ['', "''"],
    ['/tmp/a b; rm -rf ~', "'/tmp/a b; rm -rf ~'"],
  ])('quotes %j as one shell word', (value, quoted) => {
    expect(shellQuoteSingle(value)).toBe(quoted);
  });

  it.each([
    ['/home/user', false],
    ['/tmp/x\ny', true],
    ['/tmp/\x1b[2J', true],
    ['/tmp/\u009b', true],
  ])('%j holds a control character: %s', (value, expected) => {
    expect(hasControlCharacter(value)).toBe(expected);
  });
});
