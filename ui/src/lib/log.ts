export const DEBUG_STORAGE_KEY = 'vantrel.debug';

const ON_VALUES = new Set(['1', 'true', 'yes', 'on']);

function debugEnabled(): boolean {
  try {
    const value = window.localStorage.getItem(DEBUG_STORAGE_KEY);
    return value !== null && ON_VALUES.has(value.trim().toLowerCase());
  } catch {
    return false;
  }
}

function jsonOrText(data: unknown): string {
  try {
    return JSON.stringify(data) ?? String(data);
  } catch {
    return String(data);
  }
}

// The page's one way to log: a scoped line on the console; the debug lines also in the app log
// while the debug switch is on, and audit lines always.

/** Writes a scoped line to the console (and the app log) while the debug switch is on. */
export function debugLog(scope: string, message: string, data?: unknown): void {
  if (!debugEnabled()) return;
  const line = `[${scope}] ${message}`;
  const log = window.api?.log;
  if (data === undefined) {
    console.debug(line);
    log?.debug(line);
    return;
  }
  console.debug(line, data);
  log?.debug(line, jsonOrText(data));
}

type Level = 'info' | 'warn' | 'error';

function write(level: Level, scope: string, message: string, data: unknown[]): void {
  console[level](`[${scope}] ${message}`, ...data);
}

export const logInfo = (scope: string, message: string, ...data: unknown[]) => write('info', scope, message, data);
export const logWarn = (scope: string, message: string, ...data: unknown[]) => write('warn', scope, message, data);
export const logError = (scope: string, message: string, ...data: unknown[]) => write('error', scope, message, data);

/** An audit line: on the console and in the app log, whatever the debug switch. */
export function logAudit(scope: string, message: string, data: unknown): void {
  const line = `[${scope}] ${message}`;
  console.info(line, data);
  window.api?.log?.info(line, jsonOrText(data));
}
