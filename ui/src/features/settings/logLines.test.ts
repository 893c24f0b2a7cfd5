import { describe, expect, it } from 'vitest';
import { filterLogLines, logLineLevel, type LogFilter } from './logLines';

const ERROR = '2026-12-16T06:30:00.000Z [ERROR] ssh: connection refused';
const WARN_LOWER = 'something [warn] odd';
const INFO = '2026-12-16T06:30:01.000Z [INFO] start: Vantrel 1.1.2';
const VERBOSE = '[VERBOSE] handshake details';
const DEBUG = '[debug] [error] the first word decides';
const PLAIN = 'a line without a level, mentioning error';

describe('log line levels', () => {
  it.each([
    [ERROR, 'error'],
    [WARN_LOWER, 'warn'],
    [INFO, 'info'],
    [VERBOSE, 'debug'],
    [DEBUG, 'debug'],
    [PLAIN, null],
    ['[mock] No logs in browser mode', null],
  ])('%s has level %s', (line, level) => {
    expect(logLineLevel(line)).toBe(level);
  });
});

describe('log filters', () => {
  const lines = [ERROR, WARN_LOWER, INFO, VERBOSE, DEBUG, PLAIN];
  it.each<[LogFilter, string, string[]]>([
    ['all', '', lines],
    ['error', '', [ERROR]],
    ['warn', '', [ERROR, WARN_LOWER]],
    ['info', '', [INFO]],
    ['all', 'ERROR', [ERROR, DEBUG, PLAIN]],
    ['warn', 'refused', [ERROR]],
    ['all', '   ', lines],
    ['info', 'nothing like this', []],
  ])('%s with search %j', (filter, search, kept) => {
    expect(filterLogLines(lines, filter, search)).toEqual(kept);
  });
});
