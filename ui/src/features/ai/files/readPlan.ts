// How a read_file call fetches: the whole file, only a range of lines, or nothing when it cannot fit.
import { READ_EXEC_BYTES, READ_SIZE_LIMIT } from './remoteFile';

export const FULL_READ_CHARS = 262144;
export const DEFAULT_READ_LINES = 2000;
export const LINE_CHARS = 2000;
export const NUMBERED_OUTPUT_CHARS = 100000;

/** The most bytes worth fetching for a whole read: more cannot be 256 KiB of text (a character is at most 4 bytes). */
export const WHOLE_READ_BYTES = Math.min(FULL_READ_CHARS * 4, READ_EXEC_BYTES);

export type ReadPlan =
  | { kind: 'whole' }
  | { kind: 'range'; from: number; to: number }
  /** Over the size limit, or too big to read in full (a whole UTF-8 character is at most 4 bytes). */
  | { kind: 'too-large'; reason: 'size-limit' | 'in-full' };

const positive = (value: number | undefined) => (value !== undefined && Number.isFinite(value) && value >= 1 ? Math.floor(value) : undefined);

export function planRead(size: number | null, offset?: number, limit?: number): ReadPlan {
  const from = positive(offset);
  const count = positive(limit);
  // A range is fetched alone and capped remotely, so the size of the whole does not matter.
  if (from !== undefined || count !== undefined) {
    const first = from ?? 1;
    return { kind: 'range', from: first, to: first + (count ?? DEFAULT_READ_LINES) - 1 };
  }
  if (size !== null && size > READ_SIZE_LIMIT) return { kind: 'too-large', reason: 'size-limit' };
  if (size !== null && size > WHOLE_READ_BYTES) return { kind: 'too-large', reason: 'in-full' };
  return { kind: 'whole' };
}

export function sizeLimitText(size: number): string {
  return `Error: File is too large (${(size / 1024 / 1024).toFixed(1)} MB, limit is 10 MB). Use offset and limit parameters to read specific sections, or use grep_files to search for specific content.`;
}

export function inFullText(size: number, lines: number): string {
  return `Error: File is too large to read in full (${size} bytes, ${lines} lines). Use offset and limit parameters to read specific sections (e.g. offset=1, limit=2000), or use grep_files to search for specific content.`;
}

/** The lines of a text; a final newline ends the last line rather than starting another. */
export function textLines(text: string): string[] {
  const lines = text.replace(/\r\n/g, '\n').split('\n');
  if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
  return lines;
}

export interface NumberingBounds {
  /** The numbering stops once the text is longer: a cap to that length keeps the same text. */
  atMostChars?: number;
  /** The last number the lines would reach had they all been fetched; it sets the width. */
  last?: number;
}

/** Lines numbered from `first`, with notes of the lines left out above and below `total`. */
export function numberLines(lines: readonly string[], first: number, total: number, bounds: NumberingBounds = {}): string {
  const { atMostChars = Infinity } = bounds;
  const last = first + lines.length - 1;
  const width = String(Math.max(bounds.last ?? last, 1)).length;
  const above = first > 1 ? `[... ${Math.min(first - 1, total)} lines omitted above]\n` : '';
  const body: string[] = [];
  let length = above.length;
  for (const [index, line] of lines.entries()) {
    const shown = line.length > LINE_CHARS ? `${line.slice(0, LINE_CHARS)} [line truncated]` : line;
    body.push(`${String(first + index).padStart(width)}\t${shown}`);
    length += body[body.length - 1].length + 1;
    if (length > atMostChars + 1) return `${above}${body.join('\n')}`;
  }
  const below = total > last ? `\n[... ${total - Math.max(last, first - 1)} lines omitted below. Use offset/limit to read more.]` : '';
  return `${above}${body.join('\n')}${below}`;
}

/** `limit` lines from line `offset` (1-based), numbered. */
export function sliceRemoteTextByLines(text: string, offset = 1, limit = DEFAULT_READ_LINES): string {
  const lines = textLines(text);
  const first = Math.max(1, offset);
  return numberLines(lines.slice(first - 1, first - 1 + limit), first, lines.length);
}

/** The numbered output cut to what the model may read, and whether it was cut. */
export function capNumberedOutput(numbered: string): { text: string; cut: boolean } {
  if (numbered.length <= NUMBERED_OUTPUT_CHARS) return { text: numbered, cut: false };
  return { text: `${numbered.slice(0, NUMBERED_OUTPUT_CHARS)}\n\n[File truncated: content exceeded 25,000 token estimate. Read specific line ranges if needed.]`, cut: true };
}
