export type LogLevel = 'error' | 'warn' | 'info' | 'debug';
export type LogFilter = 'all' | 'error' | 'warn' | 'info';

export const LOG_FILTERS: readonly LogFilter[] = ['all', 'error', 'warn', 'info'];

const LEVEL_WORD = /\[(error|warn|info|debug|verbose)\]/i;

/** The level of a line: its first level word in square brackets, any case; verbose counts as debug. */
export function logLineLevel(line: string): LogLevel | null {
  const word = LEVEL_WORD.exec(line)?.[1].toLowerCase();
  if (!word) return null;
  return word === 'verbose' ? 'debug' : (word as LogLevel);
}

const KEPT: Record<LogFilter, (level: LogLevel | null) => boolean> = {
  all: () => true,
  error: (level) => level === 'error',
  warn: (level) => level === 'warn' || level === 'error',
  info: (level) => level === 'info',
};

/** The lines the filter keeps, then those holding the search text (any case) when it is not blank. */
export function filterLogLines(lines: readonly string[], filter: LogFilter, search: string): string[] {
  const needle = search.trim() === '' ? null : search.toLowerCase();
  return lines.filter((line) => KEPT[filter](logLineLevel(line)) && (needle === null || line.toLowerCase().includes(needle)));
}
