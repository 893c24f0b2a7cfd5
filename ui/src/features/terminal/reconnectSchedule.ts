export const MAX_RECONNECT_ATTEMPTS = 5;
/** A shell that stayed up this long counts as a working connection: the attempts start over. */
export const RECONNECT_STABLE_MS = 10000;

export function reconnectDelayMs(attempt: number): number {
  return Math.min(1000 * 2 ** attempt, 16000);
}

const GREY = '\x1b[90m';
const BRIGHT_RED = '\x1b[91m';
const RESET = '\x1b[0m';

function notice(colour: string, text: string): string {
  return `\r\n${colour}${text}${RESET}\r\n`;
}

export const SESSION_CLOSED_NOTICE = notice(GREY, '[Session closed]');
export const RECONNECT_FAILED_NOTICE = notice(BRIGHT_RED, `[Auto-reconnect failed after ${MAX_RECONNECT_ATTEMPTS} attempts]`);

export function reconnectNotice(attempt: number): string {
  const seconds = Math.round(reconnectDelayMs(attempt) / 1000);
  return notice(GREY, `[Reconnecting in ${seconds}s... (attempt ${attempt + 1}/${MAX_RECONNECT_ATTEMPTS})]`);
}
