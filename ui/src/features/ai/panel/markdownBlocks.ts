// A reply is drawn as blocks that each render alone as they would inside the whole text, so a
// streaming reply parses only its last, growing block again and keeps the others.

const FENCE = /^ {0,3}(`{3,}|~{3,})(.*)$/;
const LIST_ITEM = /^(?:[-+*]|\d{1,9}[.)])(?:\s|$)/;
// Definitions are found anywhere in the text, so a text holding one is kept whole.
const DEFINITION = /^ {0,3}\[[^\]]+\]:/m;
const RAW_OPEN = /^ {0,3}<(script|pre|style|textarea)(?:\s|>|$)/i;

const blank = (line: string) => line.trim() === '';

/** A text and the blocks it was cut into. */
export interface MarkdownCut {
  text: string;
  blocks: string[];
}

// The blocks of `previous` that stay as they are in `text`: the cut before a block is made on its
// first line, so a last block whose first line has not ended yet may still join the one before.
function settledBlocks(text: string, previous: MarkdownCut | undefined): string[] {
  if (!previous || !text.startsWith(previous.text)) return [];
  const { blocks } = previous;
  return blocks.slice(0, Math.max(0, blocks.at(-1)?.includes('\n') ? blocks.length - 1 : blocks.length - 2));
}

/**
 * Cuts the text after a blank line where a new top-level block starts (a line that begins
 * with a character other than a blank, a list marker or "<"), never inside a fenced code
 * block, an HTML comment or a raw HTML block. The blocks joined are the text. Given the cut of
 * a text this one continues (a streaming reply), only its last block on is read again.
 */
export function markdownBlocks(text: string, previous?: MarkdownCut): string[] {
  const kept = settledBlocks(text, previous);
  const from = kept.reduce((length, block) => length + block.length, 0);
  if (DEFINITION.test(from > 0 ? text.slice(from) : text)) return [text];
  const blocks = kept;
  let start = from;
  let fence: { char: string; length: number } | null = null;
  let raw: string | null = null;
  let previousBlank = false;
  let at = from;
  while (at < text.length) {
    const end = text.indexOf('\n', at);
    const next = end < 0 ? text.length : end + 1;
    const line = text.slice(at, end < 0 ? text.length : end).replace(/\r$/, '');
    if (fence) {
      const closing = FENCE.exec(line);
      if (closing && closing[1][0] === fence.char && closing[1].length >= fence.length && closing[2].trim() === '') fence = null;
    } else if (raw) {
      if (line.toLowerCase().includes(raw)) raw = null;
    } else {
      if (previousBlank && at > start && !/^\s/.test(line) && !LIST_ITEM.test(line) && !line.startsWith('<')) {
        blocks.push(text.slice(start, at));
        start = at;
      }
      const opening = FENCE.exec(line);
      const rawOpen = RAW_OPEN.exec(line);
      if (opening && !(opening[1][0] === '`' && opening[2].includes('`'))) fence = { char: opening[1][0], length: opening[1].length };
      else if (line.lastIndexOf('<!--') > line.lastIndexOf('-->')) raw = '-->';
      else if (rawOpen && !line.toLowerCase().includes(`</${rawOpen[1].toLowerCase()}>`)) raw = `</${rawOpen[1].toLowerCase()}>`;
    }
    previousBlank = !fence && !raw && blank(line);
    at = next;
  }
  if (start < text.length || blocks.length === 0) blocks.push(text.slice(start));
  return blocks;
}

/**
 * Cuts each text it is given as `markdownBlocks` does, from the cut of the text before when this
 * one continues it; any other text is cut whole.
 */
export function markdownCutter(): (text: string) => string[] {
  let last: MarkdownCut | undefined;
  return (text) => {
    const blocks = markdownBlocks(text, last);
    last = { text, blocks };
    return blocks;
  };
}
