import { Tiktoken } from 'js-tiktoken/lite';
import cl100kBase from 'js-tiktoken/ranks/cl100k_base';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TokenCounter } from './tokenCount';

const reference = new Tiktoken(cl100kBase);
const wholeCount = (text: string) => (text.trim() === '' ? 0 : Math.max(1, reference.encode(text.trim(), [], []).length));

// A reply as a model streams it: headings, lists, code with indented lines, blank lines with
// spaces, CRLF, punctuation before line breaks, contractions and text in other scripts.
const reply = Array.from({ length: 12 }, (_, i) =>
  [
    `## Step ${i}: don't drop the cache's entries`,
    '',
    `It's read once.\r\nThe map keeps ${i * 7} entries… 字符 and ünïcode; done.  `,
    '   ',
    '- first item',
    '  continued under it',
    `1. ${i}th call: \`lookup(path)\``,
    '',
    '```ts',
    'function lookup(path: string) {',
    '    return cache.get(path) ?? read(path);',
    '}',
    '```',
    '> quoted, then\t',
    '',
  ].join('\n'),
).join('\n');

afterEach(() => vi.restoreAllMocks());

describe('counting a reply while it grows', () => {
  it('gives the count of the whole text at every length, and of other texts between', async () => {
    const counter = new TokenCounter();
    await counter.warmup();
    for (let end = 1; end <= reply.length; end += 17) {
      const text = reply.slice(0, end);
      expect(counter.count(text), `the first ${end} characters`).toBe(wholeCount(text));
      if (end % 10 === 0) expect(counter.count(`other ${end}`)).toBe(wholeCount(`other ${end}`));
    }
    expect(counter.count(reply)).toBe(wholeCount(reply));
    // A text that only shares the start is counted as a whole.
    const changed = reply.slice(0, 600) + 'x' + reply.slice(601);
    expect(counter.count(changed)).toBe(wholeCount(changed));
  });

  it('encodes only what each step adds, not the whole reply each time', async () => {
    const counter = new TokenCounter();
    await counter.warmup();
    const encode = vi.spyOn(Tiktoken.prototype, 'encode');
    let counted = 0;
    for (let end = 20; end <= reply.length; end += 20) {
      counter.count(reply.slice(0, end));
      // The composer's draft is counted between the reply's counts as the user types.
      counter.count('draft');
      counted += end;
    }
    const encoded = encode.mock.calls.reduce((sum, [text]) => sum + text.length, 0);
    expect(encoded).toBeLessThan(counted / 10);
  });
});
