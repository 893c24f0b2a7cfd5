import { createElement } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import Markdown from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { describe, expect, it } from 'vitest';
import { markdownBlocks, markdownCutter } from './markdownBlocks';

// Whitespace between the top-level elements is all that may differ.
const html = (text: string) => renderToStaticMarkup(createElement(Markdown, { remarkPlugins: [remarkGfm] }, text)).replace(/\n+(?=<)/g, '');
const inBlocks = (text: string) => markdownBlocks(text).map(html).join('');

const samples: Array<[string, string, number]> = [
  ['paragraphs and headings', '# Title\n\nFirst paragraph\nstill first.\n\n## Next\n\nSecond.\n', 4],
  ['a fence with blank lines inside', 'Before.\n\n```ts\nconst a = 1;\n\nconst b = 2;\n```\n\nAfter.', 3],
  ['a tilde fence and a longer closing fence', '~~~\nx\n\ny\n~~~~\n\nz', 2],
  ['an unclosed fence while it streams', 'Text.\n\n```py\ndef f():\n\n    return 1\n', 2],
  ['a loose list stays one block', '- one\n\n- two\n\n  more of two\n\n1. three\n\nAfter the list.', 2],
  ['an ordered list that starts late', 'Intro.\n\n3. third\n4. fourth\n\nDone.', 2],
  ['indented code after a paragraph', 'Code:\n\n    indented code\n\n    more code\n\nText.', 2],
  ['a table and a quote', '| a | b |\n| - | - |\n| 1 | 2 |\n\n> quoted\n> on\n\nplain', 3],
  ['an HTML comment across blank lines', 'Start.\n\n<!-- a\n\nb -->\n\nEnd.', 2],
  ['a raw pre block across blank lines', '<pre>\na\n\nb\n</pre>\n\nEnd.', 2],
  ['a reference link defined later', 'See [the docs][d].\n\nMore.\n\n[d]: https://example.com', 1],
  ['a footnote', 'Claim.[^1]\n\nMore.\n\n[^1]: The note.', 1],
  ['CRLF lines', 'One.\r\n\r\nTwo.\r\n', 2],
  ['a fence opened with an info string holding a backtick is a paragraph', '``` a`b\n\nx', 2],
  ['a thematic break and emphasis', '**bold**\n\n***\n\n_em_ and ~~struck~~', 3],
];

describe('a reply cut into blocks', () => {
  it.each(samples)('%s: the blocks render as the whole text does, at every line of it', (_, text, count) => {
    const blocks = markdownBlocks(text);
    expect(blocks.join('')).toBe(text);
    expect(blocks).toHaveLength(count);
    for (let end = text.indexOf('\n'); end >= 0; end = text.indexOf('\n', end + 1)) {
      const prefix = text.slice(0, end + 1);
      expect(inBlocks(prefix), JSON.stringify(prefix)).toBe(html(prefix));
    }
    expect(inBlocks(text)).toBe(html(text));
  });

  it('keeps the blocks it cut before as the text grows, so they need no new parse', () => {
    const text = samples.map(([, sample]) => sample).filter((sample) => !/\]:/.test(sample)).join('\n\n');
    const whole = markdownBlocks(text);
    for (let end = 1; end < text.length; end += 7) {
      const blocks = markdownBlocks(text.slice(0, end));
      expect(blocks.slice(0, -1)).toEqual(whole.slice(0, blocks.length - 1));
    }
  });

  it.each(samples)('%s: grown one character at a time from the cut before, it is cut as the whole text is', (_, text) => {
    const cut = markdownCutter();
    for (let end = 0; end <= text.length; end++) {
      const prefix = text.slice(0, end);
      expect(cut(prefix), JSON.stringify(prefix)).toEqual(markdownBlocks(prefix));
    }
  });

  it('cuts afresh a text that does not continue the one before', () => {
    const previous = { text: 'One.\n\nTwo.', blocks: ['One.\n\n', 'Two.'] };
    expect(markdownBlocks('Other.\n\nText.', previous)).toEqual(['Other.\n\n', 'Text.']);
    const cut = markdownCutter();
    cut('One.\n\nTwo.');
    expect(cut('Other.\n\nText.')).toEqual(['Other.\n\n', 'Text.']);
  });

  it('gives one empty block for an empty text', () => {
    expect(markdownBlocks('')).toEqual(['']);
  });
});
