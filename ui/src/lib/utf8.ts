// UTF-8 sizes of page text, counted without encoding it.

// Most text here is ASCII: the engine's own regular expression tells it many times faster than
// a loop over its code units.
const NON_ASCII = /[\u0080-\uffff]/;

/** Whether every code unit of `text` is ASCII, and so its own UTF-8, a byte a character. */
export const isAscii = (text: string): boolean => !NON_ASCII.test(text);

/** Whether a surrogate pair starts at `i`. */
export function isPairAt(text: string, i: number): boolean {
  const unit = text.charCodeAt(i);
  if (unit < 0xd800 || unit > 0xdbff || i + 1 >= text.length) return false;
  const next = text.charCodeAt(i + 1);
  return next >= 0xdc00 && next <= 0xdfff;
}

/** Bytes of `text` in UTF-8 (a lone surrogate counts as the three bytes of its replacement). */
export function utf8Length(text: string): number {
  if (isAscii(text)) return text.length;
  let bytes = 0;
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (isPairAt(text, i)) {
      bytes += 4;
      i += 1;
    } else bytes += 3;
  }
  return bytes;
}
