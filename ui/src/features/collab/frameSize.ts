// Sizes of frames as the service counts them: UTF-8 bytes of the JSON text. The service drops
// a frame over 512 KB without a word, so every frame is measured and terminal text is cut to fit.
import { isAscii, isPairAt, utf8Length } from '../../lib/utf8';
import type { SftpListing } from './frames';

export const MAX_FRAME_BYTES = 480 * 1024;

// What one code unit costs inside a JSON string: escapes take 2 bytes, other control characters
// and lone surrogates 6 (\u001b), the rest their UTF-8 length.
function escapedCost(unit: number): number {
  if (unit === 0x22 || unit === 0x5c) return 2;
  if (unit < 0x20) return unit === 0x08 || unit === 0x09 || unit === 0x0a || unit === 0x0c || unit === 0x0d ? 2 : 6;
  if (unit < 0x80) return 1;
  if (unit < 0x800) return 2;
  if (unit >= 0xd800 && unit <= 0xdfff) return 6;
  return 3;
}

/**
 * Cuts `text` at code points into pieces whose JSON-escaped form takes at most `budget` bytes
 * each; an empty text gives one empty piece.
 */
export function cutEscapedText(text: string, budget: number): string[] {
  if (isAscii(text)) return cutEscapedAscii(text, budget);
  const pieces: string[] = [];
  let start = 0;
  let used = 0;
  for (let i = 0; i < text.length; ) {
    const pair = isPairAt(text, i);
    const cost = pair ? 4 : escapedCost(text.charCodeAt(i));
    const width = pair ? 2 : 1;
    if (used + cost > budget && i > start) {
      pieces.push(text.slice(start, i));
      start = i;
      used = 0;
    }
    used += cost;
    i += width;
  }
  pieces.push(text.slice(start));
  return pieces;
}

// JSON escapes each ASCII code unit on its own, so the escaped length of a slice is the sum of
// its parts' and a piece can be sized by measuring only what it gains or loses.
const escapedAsciiLength = (text: string) => JSON.stringify(text).length - 2;

function cutEscapedAscii(text: string, budget: number): string[] {
  const pieces: string[] = [];
  let start = 0;
  do {
    let end = Math.min(text.length, start + budget);
    let used = escapedAsciiLength(text.slice(start, end));
    while (used > budget) {
      const shorter = start + Math.floor(((end - start) * budget) / used);
      used -= escapedAsciiLength(text.slice(shorter, end));
      end = shorter;
    }
    // Six bytes is the dearest code unit: that many more always fit.
    for (let step = Math.floor((budget - used) / 6); step >= 1 && end < text.length; step = Math.floor((budget - used) / 6)) {
      const next = Math.min(text.length, end + step);
      used += escapedAsciiLength(text.slice(end, next));
      end = next;
    }
    while (end < text.length && used + escapedCost(text.charCodeAt(end)) <= budget) {
      used += escapedCost(text.charCodeAt(end));
      end += 1;
    }
    if (end === start && end < text.length) end += 1;
    pieces.push(text.slice(start, end));
    start = end;
  } while (start < text.length);
  return pieces;
}

/** The frames carrying `payload` in `envelope`, each at most `MAX_FRAME_BYTES` long. */
export function framesOfText<T extends { payload: string }>(envelope: T, payload: string): T[] {
  const overhead = utf8Length(JSON.stringify({ ...envelope, payload: '' }));
  return cutEscapedText(payload, MAX_FRAME_BYTES - overhead).map((piece) => ({ ...envelope, payload: piece }));
}

/** The JSON texts of `framesOfText(envelope, payload)`. */
export function frameTextsOfText<T extends { payload: string }>(envelope: T, payload: string): string[] {
  // Most output is ASCII and fits one frame: then serialising it once also measures it.
  if (payload.length <= MAX_FRAME_BYTES) {
    const whole = JSON.stringify({ ...envelope, payload });
    if (whole.length <= MAX_FRAME_BYTES && isAscii(whole)) return [whole];
  }
  return framesOfText(envelope, payload).map((frame) => JSON.stringify(frame));
}

/** A listing that fits in one frame of `envelope`; one cut short says so with `truncated`. */
export function fittedListing(envelope: Record<string, unknown>, listing: SftpListing): SftpListing {
  const fits = (candidate: SftpListing) => utf8Length(JSON.stringify({ ...envelope, payload: candidate })) <= MAX_FRAME_BYTES;
  if (fits(listing)) return listing;
  let low = 0;
  let high = listing.files.length;
  while (low < high) {
    const middle = Math.ceil((low + high) / 2);
    if (fits({ ...listing, files: listing.files.slice(0, middle), truncated: true })) low = middle;
    else high = middle - 1;
  }
  return { ...listing, files: listing.files.slice(0, low), truncated: true };
}
