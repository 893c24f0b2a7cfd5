import { plainOutputText } from '../lib/escapeSequences';
import type { ExecResult } from '../types/api';

// How a command run for the user shows in the terminal of its session: written locally, never
// sent to the shell.

export const ECHO_OUTPUT_LIMIT = 2000;

const DIM = '\x1b[2m';
const DIM_CYAN = '\x1b[2;36m';
const DIM_RED = '\x1b[2;31m';
const RESET = '\x1b[0m';

function lines(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((line) => line.trimEnd())
    .filter((line) => line !== '');
}

/** The command on a new line, "❯ " before its first line and "│ " before the others. */
export function commandEcho(command: string): string {
  const shown = lines(command).map((line, index) => `${DIM_CYAN}${index === 0 ? '❯' : '│'} ${line}${RESET}`);
  return `\r\n${shown.length > 0 ? shown.join('\r\n') : `${DIM_CYAN}❯${RESET}`}\r\n`;
}

/** What the command answered: its error, or its output cut to the limit and a non-zero exit code. */
export function resultEcho(reply: ExecResult): string {
  if (reply.error !== undefined) return `${DIM_RED}Error: ${reply.error}${RESET}\r\n`;
  const output = plainOutputText([reply.stdout, reply.stderr].filter((part) => part).join('\n')).trim();
  const shown = output.length > ECHO_OUTPUT_LIMIT ? `${output.slice(0, ECHO_OUTPUT_LIMIT)}\n... (truncated)` : output;
  const echoed = lines(shown).map((line) => `${DIM}${line}${RESET}\r\n`);
  if (typeof reply.code === 'number' && reply.code !== 0) echoed.push(`${DIM_RED}[exit code: ${reply.code}]${RESET}\r\n`);
  return echoed.join('');
}
