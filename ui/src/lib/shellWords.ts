/** The value as one single-quoted shell word, whatever it holds. */
export function shellQuoteSingle(value: string): string {
  return `'${value.replace(/'/g, `'"'"'`)}'`;
}

/** True when the text holds a C0 or C1 control character or DEL, which must never be typed into a shell. */
export function hasControlCharacter(value: string): boolean {
  return /[\x00-\x1f\x7f-\x9f]/.test(value);
}
