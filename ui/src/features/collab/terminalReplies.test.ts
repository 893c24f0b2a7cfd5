import { describe, expect, it } from 'vitest';
import { isTerminalReply } from './terminalReplies';

describe('what a mirror keeps from the host', () => {
  it.each([
    ['device attributes', '\x1b[?1;2c', true],
    ['device attributes without parameters', '\x1b[?c', true],
    ['a cursor position report', '\x1b[12;40R', true],
    ['a background colour report', '\x1b]11;rgb:0a0a/0a0a/0a0a\x1b\\', true],
    ['a foreground colour report', '\x1b]10;rgb:e8e8/e8e8/e8e8\x07', true],
    // F3 with a modifier has the cursor report's shape; dropping it is the price of the filter.
    ['Shift+F3', '\x1b[1;2R', true],
    ['a letter', 'a', false],
    ['Enter', '\r', false],
    ['an arrow key', '\x1b[A', false],
    ['plain F3', '\x1bOR', false],
    ['Ctrl+C', '\x03', false],
    ['a pasted line with a query inside', 'echo "\x1b[?1;2c"', false],
  ])('%s is a reply: %s', (_name, data, expected) => {
    expect(isTerminalReply(data)).toBe(expected);
  });
});
