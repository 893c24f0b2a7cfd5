// A file's bytes and facts read from the host through one-shot execs: its size, time and bytes between markers.
import { shellQuoteSingle } from '../../../lib/shellWords';
import { runOnSession, type SessionExecOptions } from '../sessionExec';

export const FILE_FACTS = '__VANTREL_FILE_FACTS__';
export const SNAPSHOT_START = '__VANTREL_FILE_SNAPSHOT_START__';
export const SNAPSHOT_END = '__VANTREL_FILE_SNAPSHOT_END__';
export const SNAPSHOT_MISSING = '__VANTREL_FILE_SNAPSHOT_MISSING__';
export const SNAPSHOT_TOO_LARGE = '__VANTREL_FILE_SNAPSHOT_TOO_LARGE__';

/**
 * The most bytes of a file one exec brings back: its stdout is capped at 5 MiB, and a little room
 * stays for the markers.
 */
export const READ_EXEC_BYTES = 3.5 * 1024 * 1024;
/** No file above this is read whole. */
export const READ_SIZE_LIMIT = 10485760;

/** What one read of a file brought back; size and time are null when the host did not tell. */
export type Snapshot =
  | { kind: 'text'; text: string; size: number | null; mtimeMs: number | null; lines: number | null }
  | { kind: 'too-large'; size: number | null; mtimeMs: number | null; lines: number | null }
  | { kind: 'missing' }
  | { kind: 'unreadable' };

export async function sha256HexUtf8(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// The file's bytes travel as they are, after the start marker to the end marker on the last line,
// so that no text in the file can end them early; the backend makes them valid UTF-8 as it does any
// output, invalid sequences replaced. `onFacts` runs once $FACTS is known, before anything is printed.
function readScript(path: string, body: string[], onFacts: string[] = []): string {
  const q = shellQuoteSingle(path);
  return [
    `if [ -f ${q} ]; then`,
    `  FACTS=$(stat -c '%s %Y' ${q} 2>/dev/null || stat -f '%z %m' ${q} 2>/dev/null)`,
    ...onFacts.map((line) => `  ${line}`),
    `  printf '${FILE_FACTS}:%s\\n' "$FACTS"`,
    ...body.map((line) => `  ${line}`),
    'else',
    `  printf '${SNAPSHOT_MISSING}\\n'`,
    'fi',
  ].join('\n');
}

const countLines = (q: string) => `awk 'END { print NR }' ${q}`;

/**
 * The whole file, or, when it holds more than `maxBytes`, only its line count (not counted over the
 * size limit, where nobody needs it). At most `maxBytes` + 1 bytes travel, so a file that grew
 * after its size was taken still shows as too large. It ends only by its last line, so that more
 * can follow it in the same exec; `onFacts` as in the read script.
 */
export function snapshotScript(path: string, maxBytes = READ_EXEC_BYTES, onFacts: string[] = []): string {
  const q = shellQuoteSingle(path);
  return readScript(
    path,
    [
      // The size from the facts; counted only where stat told nothing (an unreadable file then
      // counts 0 and fails at its bytes).
      'SIZE=${FACTS%% *}',
      `case $SIZE in ''|*[!0-9]*) SIZE=$(wc -c < ${q}) || SIZE=0;; esac`,
      `if [ "$SIZE" -gt ${maxBytes} ]; then`,
      `  if [ "$SIZE" -le ${READ_SIZE_LIMIT} ]; then printf '${SNAPSHOT_TOO_LARGE}:%s\\n' "$(${countLines(q)})"; else printf '${SNAPSHOT_TOO_LARGE}:\\n'; fi`,
      `else`,
      `  printf '${SNAPSHOT_START}\\n'`,
      // No end marker after bytes that could not all be read.
      `  head -c ${maxBytes + 1} ${q} && printf '\\n${SNAPSHOT_END}:\\n'`,
      'fi',
    ],
    onFacts,
  );
}

/**
 * Lines `from` to `to`, whole lines up to what one exec brings back, in one pass that also counts
 * every line of the file (bytes, not characters: awk in the C locale). With `atMostChars` the lines
 * stop once their numbered text surely passes that many characters: a line of n bytes holds at
 * least n/4 characters, of which at most 2000 are shown, behind a number and a tab.
 */
export function rangeScript(path: string, from: number, to: number, atMostChars = 0): string {
  const q = shellQuoteSingle(path);
  const enough = atMostChars > 0 ? ` && shown <= ${atMostChars + 1}` : '';
  const program = `NR >= from && NR <= to && kept + length($0) + 1 <= cap${enough} { print; kept += length($0) + 1; chars = length($0) / 4; shown += 3 + (chars < 2000 ? chars : 2000) } END { printf "\\n${SNAPSHOT_END}:%d\\n", NR }`;
  return readScript(path, [`printf '${SNAPSHOT_START}\\n'`, `LC_ALL=C awk -v from=${from} -v to=${to} -v cap=${READ_EXEC_BYTES} '${program}' ${q} || exit 1`]);
}

const numberAfter = (stdout: string, marker: string) => {
  const match = new RegExp(`${marker}:(\\d*)`).exec(stdout);
  return match && match[1] !== '' ? Number(match[1]) : null;
};

/** What a snapshot or range script printed. */
export function decodeSnapshot(stdout: string): Snapshot {
  // What a startup file of the shell printed may come first.
  const factsAt = stdout.indexOf(`${FILE_FACTS}:`);
  if (factsAt < 0) return stdout.includes(SNAPSHOT_MISSING) ? { kind: 'missing' } : { kind: 'unreadable' };
  const factsEnd = stdout.indexOf('\n', factsAt);
  if (factsEnd < 0) return { kind: 'unreadable' };
  const facts = /^(\d+) (\d+)/.exec(stdout.slice(factsAt + FILE_FACTS.length + 1, factsEnd).trim());
  const known = { size: facts ? Number(facts[1]) : null, mtimeMs: facts ? Number(facts[2]) * 1000 : null };
  const rest = stdout.slice(factsEnd + 1);
  if (rest.startsWith(`${SNAPSHOT_TOO_LARGE}:`)) return { kind: 'too-large', ...known, lines: numberAfter(rest, SNAPSHOT_TOO_LARGE) };
  const end = rest.lastIndexOf(`\n${SNAPSHOT_END}:`);
  if (!rest.startsWith(`${SNAPSHOT_START}\n`) || end < SNAPSHOT_START.length) return { kind: 'unreadable' };
  const text = rest.slice(SNAPSHOT_START.length + 1, end);
  return { kind: 'text', text, ...known, lines: numberAfter(rest.slice(end), SNAPSHOT_END) };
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

/** The whole file with its size and time, in one exec; a file of more than `maxBytes` comes without its text. */
export async function readSnapshot(sessionId: string, path: string, signal?: AbortSignal, maxBytes = READ_EXEC_BYTES): Promise<Snapshot> {
  const stdout = await execStdout(sessionId, snapshotScript(path, maxBytes), { signal });
  return stdout === null ? { kind: 'unreadable' } : decodeSnapshot(stdout);
}

/** Lines `from` to `to` with the file's size, time and line count, in one exec. */
export async function readLineRange(sessionId: string, path: string, from: number, to: number, signal?: AbortSignal, atMostChars = 0): Promise<Snapshot> {
  const stdout = await execStdout(sessionId, rangeScript(path, from, to, atMostChars), { signal });
  return stdout === null ? { kind: 'unreadable' } : decodeSnapshot(stdout);
}

/** The file's text, the empty text for an empty file, or null when it is missing or cannot be read. */
export async function readRemoteFileSnapshot(sessionId: string, path: string, signal?: AbortSignal): Promise<string | null> {
  const snapshot = await readSnapshot(sessionId, path, signal);
  return snapshot.kind === 'text' ? snapshot.text : null;
}
