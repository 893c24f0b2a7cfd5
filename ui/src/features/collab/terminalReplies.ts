// A mirror's terminal answers capability queries of the host's programs by itself (device
// attributes, cursor position, colours). Those answers belong to the host's own terminal: sent
// from a guest they would land in the host's shell as typed text.
// The shapes after the ESC that starts each.
const DEVICE_ATTRIBUTES = /^\[\?[\d;]*c/;
const CURSOR_POSITION = /^\[\d+;\d+R/;
const COLOUR_REPORT = /^\]\d+;/;
const ESC = 0x1b;

/** Whether data from the mirror's terminal is one of its automatic replies (or has a reply's shape). */
export function isTerminalReply(data: string): boolean {
  if (data.charCodeAt(0) !== ESC) return false;
  const rest = data.slice(1);
  return DEVICE_ATTRIBUTES.test(rest) || CURSOR_POSITION.test(rest) || COLOUR_REPORT.test(rest);
}
