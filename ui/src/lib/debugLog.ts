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

/** Writes a scoped line to the console (and the log group) while the debug switch is on. */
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
