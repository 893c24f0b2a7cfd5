const ESC = 0x1b;
const BEL = 0x07;

function isStringIntroducer(code: number): boolean {
  // OSC "]", DCS "P", SOS "X", PM "^", APC "_": each runs until its terminator.
  return code === 0x5d || code === 0x50 || code === 0x58 || code === 0x5e || code === 0x5f;
}

/**
 * The index just past the escape sequence that starts with the ESC at `start`, or -1 when the
 * text ends before the sequence does.
 */
export function escapeSequenceEnd(text: string, start: number): number {
  let i = start + 1;
  if (i >= text.length) return -1;
  const introducer = text.charCodeAt(i);
  if (introducer === 0x5b) {
    // CSI: parameters and intermediates, then one final byte.
    for (i += 1; i < text.length; i += 1) {
      const code = text.charCodeAt(i);
      if (code >= 0x40 && code <= 0x7e) return i + 1;
      if (code < 0x20 || code > 0x3f) return i;
    }
    return -1;
  }
  if (isStringIntroducer(introducer)) {
    for (i += 1; i < text.length; i += 1) {
      const code = text.charCodeAt(i);
      if (code === BEL && introducer === 0x5d) return i + 1;
      if (code === ESC) return i + 1 < text.length ? i + 2 : -1;
    }
    return -1;
  }
  // Any other escape: intermediates, then one final byte.
  for (; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    if (code < 0x20 || code > 0x2f) return i + 1;
  }
  return -1;
}

function isLowSurrogate(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}

// Sequences longer than this (a huge clipboard OSC) are not looked for: the scan runs per chunk.
const SEQUENCE_LOOKBACK = 8192;

function lastEscapeBefore(text: string, index: number): number {
  const floor = Math.max(0, index - SEQUENCE_LOOKBACK);
  for (let i = index - 1; i >= floor; i -= 1) if (text.charCodeAt(i) === ESC) return i;
  return -1;
}

/**
 * Where to cut `text` so that at most `limit` code units remain, moved forward so that the kept
 * part starts neither inside an escape sequence nor in the second half of a surrogate pair.
 */
export function safeCutIndex(text: string, limit: number): number {
  if (text.length <= limit) return 0;
  let cut = text.length - limit;
  const lastEscape = lastEscapeBefore(text, cut);
  if (lastEscape >= 0) {
    const end = escapeSequenceEnd(text, lastEscape);
    if (end === -1) return text.length;
    if (end > cut) cut = end;
  }
  if (cut < text.length && isLowSurrogate(text.charCodeAt(cut))) cut += 1;
  return cut;
}

const CSI_SIMPLE = /\x1b\[[0-9;]*[A-Za-z]/g;
const OSC = /\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)/g;

/** Screen text without colour sequences, titles and other escapes; line ends as LF. */
export function plainScreenText(serialized: string): string {
  return serialized
    .replace(CSI_SIMPLE, '')
    .replace(OSC, '')
    .replace(/\x1b([^\n])/g, '')
    .replace(/\r\n/g, '\n')
    .replace(/\r/g, '\n');
}

/** Output text stripped the way the prompt scan needs it: no escapes, no CR. */
export function plainOutputText(output: string): string {
  return output
    .replace(CSI_SIMPLE, '')
    .replace(OSC, '')
    .replace(/\x1b[^[\]]/g, '')
    .replace(/\r/g, '');
}
