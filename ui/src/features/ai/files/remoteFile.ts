// A file's bytes and facts read from the host through one-shot execs: base64 between markers.
import { base64ToBytes } from '../../../lib/base64';
import { shellQuoteSingle } from '../../../lib/shellWords';
import { runOnSession, type SessionExecOptions } from '../sessionExec';

export const SNAPSHOT_START = '__VANTREL_FILE_SNAPSHOT_START__';
export const SNAPSHOT_END = '__VANTREL_FILE_SNAPSHOT_END__';
export const SNAPSHOT_MISSING = '__VANTREL_FILE_SNAPSHOT_MISSING__';
export const SNAPSHOT_TOO_LARGE = '__VANTREL_FILE_SNAPSHOT_TOO_LARGE__';
export const LINE_COUNT_MARKER = '__VANTREL_FILE_LINES__';

/**
 * The most bytes of a file one exec brings back: its stdout is capped at 5 MiB, and base64 with its
 * line breaks is a little over 4/3 of the bytes.
 */
export const READ_EXEC_BYTES = 3.5 * 1024 * 1024;

export type Snapshot = { kind: 'text'; text: string } | { kind: 'missing' } | { kind: 'too-large' } | { kind: 'unreadable' };

const decoder = new TextDecoder('utf-8');

/** The text of base64 (white space ignored); invalid UTF-8 becomes replacement characters. */
export function decodeBase64Text(base64: string): string {
  const compact = base64.replace(/\s+/g, '');
  return compact === '' ? '' : decoder.decode(base64ToBytes(compact));
}

export async function sha256HexUtf8(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

/** The script that prints a regular file as base64 between the markers, or why it does not. */
export function snapshotScript(path: string): string {
  const q = shellQuoteSingle(path);
  return [
    `if [ -f ${q} ]; then`,
    `  if [ "$(wc -c < ${q})" -gt ${READ_EXEC_BYTES} ]; then printf '${SNAPSHOT_TOO_LARGE}\\n'; exit 0; fi`,
    `  printf '${SNAPSHOT_START}\\n'`,
    `  base64 < ${q} || exit 1`,
    `  printf '\\n${SNAPSHOT_END}\\n'`,
    'else',
    `  printf '${SNAPSHOT_MISSING}\\n'`,
    'fi',
  ].join('\n');
}

/** The script that prints lines `from` to `to` as base64 between the markers, after the file's line count. */
export function rangeScript(path: string, from: number, to: number): string {
  const q = shellQuoteSingle(path);
  return [
    `if [ -f ${q} ]; then`,
    `  printf '${LINE_COUNT_MARKER}:%s\\n' "$(awk 'END { print NR }' ${q})"`,
    `  printf '${SNAPSHOT_START}\\n'`,
    `  awk -v from=${from} -v to=${to} 'NR > to { exit } NR >= from { print }' ${q} | head -c ${READ_EXEC_BYTES} | base64 || exit 1`,
    `  printf '\\n${SNAPSHOT_END}\\n'`,
    'else',
    `  printf '${SNAPSHOT_MISSING}\\n'`,
    'fi',
  ].join('\n');
}

/** What a snapshot or range script printed. */
export function decodeSnapshot(stdout: string): Snapshot {
  const start = stdout.indexOf(`${SNAPSHOT_START}\n`);
  const end = start < 0 ? -1 : stdout.indexOf(SNAPSHOT_END, start);
  if (start >= 0 && end > start) return { kind: 'text', text: decodeBase64Text(stdout.slice(start + SNAPSHOT_START.length, end)) };
  if (stdout.includes(SNAPSHOT_TOO_LARGE)) return { kind: 'too-large' };
  if (stdout.includes(SNAPSHOT_MISSING)) return { kind: 'missing' };
  return { kind: 'unreadable' };
}

export function lineCountOf(stdout: string): number | null {
  const match = new RegExp(`${LINE_COUNT_MARKER}:(\\d+)`).exec(stdout);
  return match ? Number(match[1]) : null;
}

/** A silent exec's stdout, or null when it did not run to its end. */
export async function execStdout(sessionId: string, command: string, options: SessionExecOptions = {}): Promise<string | null> {
  try {
    const reply = await runOnSession(sessionId, command, { silent: true, ...options });
    return 'error' in reply ? null : (reply.reply.stdout ?? '');
  } catch {
    return null;
  }
}

export async function readSnapshot(sessionId: string, path: string, signal?: AbortSignal): Promise<Snapshot> {
  const stdout = await execStdout(sessionId, snapshotScript(path), { signal });
  return stdout === null ? { kind: 'unreadable' } : decodeSnapshot(stdout);
}

/** The file's text, the empty text for an empty file, or null when it is missing or cannot be read. */
export async function readRemoteFileSnapshot(sessionId: string, path: string, signal?: AbortSignal): Promise<string | null> {
  const snapshot = await readSnapshot(sessionId, path, signal);
  return snapshot.kind === 'text' ? snapshot.text : null;
}

export interface RemoteFileFacts {
  size: number | null;
  mtimeMs: number | null;
}

/** The size in bytes and the modification time, each null when the host does not tell. */
export async function statRemoteFile(sessionId: string, path: string, signal?: AbortSignal): Promise<RemoteFileFacts> {
  const q = shellQuoteSingle(path);
  const stdout = await execStdout(sessionId, `stat -c '%s %Y' ${q} 2>/dev/null || stat -f '%z %m' ${q} 2>/dev/null`, { signal, timeoutMs: 10000 });
  const match = /^(\d+) (\d+)/.exec(stdout?.trim() ?? '');
  return match ? { size: Number(match[1]), mtimeMs: Number(match[2]) * 1000 } : { size: null, mtimeMs: null };
}
