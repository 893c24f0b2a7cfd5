/**
 * Checks for what a plugin frame sends: only plain data (objects, arrays, strings, finite
 * numbers, booleans, null) of a bounded size and depth passes.
 */

/** The largest message a plugin may send, as JSON text. */
export const MAX_PLUGIN_MESSAGE_CHARS = 512 * 1024;
const MAX_DEPTH = 24;

export type PlainObject = Record<string, unknown>;

export function isPlainObject(value: unknown): value is PlainObject {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const proto: unknown = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

function isPlainValue(value: unknown, depth: number): boolean {
  if (value === null || typeof value === 'string' || typeof value === 'boolean') return true;
  if (typeof value === 'number') return Number.isFinite(value);
  if (depth >= MAX_DEPTH) return false;
  if (Array.isArray(value)) return value.every((item) => isPlainValue(item, depth + 1));
  if (isPlainObject(value)) return Object.values(value).every((item) => isPlainValue(item, depth + 1));
  return false;
}

/** True for plain data whose JSON text fits the message limit. */
export function isPlainMessage(value: unknown): boolean {
  if (!isPlainValue(value, 0)) return false;
  return JSON.stringify(value).length <= MAX_PLUGIN_MESSAGE_CHARS;
}

export function optionalString(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

export function optionalNumber(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

export function optionalBoolean(value: unknown): boolean | undefined {
  return typeof value === 'boolean' ? value : undefined;
}

/** The elements that `read` accepts; anything but an array gives an empty list. */
export function listOf<T>(value: unknown, read: (item: unknown) => T | null): T[] {
  if (!Array.isArray(value)) return [];
  const out: T[] = [];
  for (const item of value) {
    const accepted = read(item);
    if (accepted !== null) out.push(accepted);
  }
  return out;
}

/** Copies the members whose value is defined, so that absent members stay absent. */
export function defined<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, v]) => v !== undefined)) as T;
}
