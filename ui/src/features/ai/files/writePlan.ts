// How content reaches a remote file in one exec: its UTF-8 bytes come on the command's standard
// input into a temporary copy, whose size is checked before the copy is written over the file in place;
// the same exec then reports the written file's hash and modification time. A guarded write first
// prints the file standing there, as a snapshot does, and goes on only if the guard lets it.
import { shellQuoteSingle } from '../../../lib/shellWords';
import { isAscii, utf8Length } from '../../../lib/utf8';
import { dirnamePosix } from '../textRules';
import { decodeSnapshot, FILE_FACTS, READ_EXEC_BYTES, snapshotScript, type Snapshot } from './remoteFile';

export const WRITE_CONTENT_CHARS = 512000;
export const WRITE_OK = '__VANTREL_WRITE_OK__';
export const WRITE_SUDO = '__VANTREL_WRITE_SUDO__';
export const WRITE_MISMATCH = '__VANTREL_WRITE_MISMATCH__';
export const WRITE_HASH = '__VANTREL_WRITE_HASH__';
export const WRITE_MTIME = '__VANTREL_WRITE_MTIME__';
export const NO_HASH = '__NO_HASH__';
export const WRITE_REFUSED = '__VANTREL_WRITE_REFUSED__';
export const WRITE_BEGIN = '__VANTREL_WRITE_BEGIN__';

/**
 * What a write nobody looked at first requires of a file standing at its path: read whole and
 * modified at most at `readAtSec` since, or, when it was never read whole (null), none at all.
 */
export interface WriteGuard {
  readAtSec: number | null;
}

export interface WritePlan {
  /** The script: small whatever the content, so no argument comes near the system's limit. */
  script: string;
  /** The content for the script's standard input, which carries it as UTF-8. */
  input: string;
}

// Every program started costs a fork on a loaded host: each substitution holds one program, which
// the shell runs without a subshell of its own; the hash is cut from the tool's line by the shell
// itself, and a folder that exists is not made again.
const hashInto = (name: string, file: string) => [
  `${name}=$(sha256sum -b ${file} 2>/dev/null) || ${name}=$(shasum -a 256 ${file} 2>/dev/null) || ${name}=${NO_HASH}`,
  `${name}=\${${name}%% *}`,
];

const unguessableName = () => Array.from(crypto.getRandomValues(new Uint8Array(16)), (byte) => byte.toString(16).padStart(2, '0')).join('');

// A lone surrogate cannot travel to the backend; it is written as U+FFFD, as the hash counts it.
const LONE_SURROGATE = /\p{Cs}/u;
const wellFormed = (text: string) => (LONE_SURROGATE.test(text) ? new TextDecoder().decode(new TextEncoder().encode(text)) : text);
// Run where the file exists and its facts ("size mtime") are known; a refusal ends the exec
// before anything of the file is printed.
function guardLines({ readAtSec }: WriteGuard): string[] {
  const refuse = `printf '${WRITE_REFUSED}\\n'; exit 0`;
  if (readAtSec === null) return [refuse];
  return [`case \${FACTS#* } in ''|*[!0-9]*) ;; *) if [ "\${FACTS#* }" -gt ${readAtSec} ]; then ${refuse}; fi;; esac`];
}

/**
 * A new file is made exclusively and takes the content straight from standard input; a short
 * one is removed again. An existing file gets a temporary copy first, whose size is checked
 * before `cat >` writes it over the file, which keeps its inode, mode, owner and links; a new
 * file gets the umask's mode. Only a written file reports its hash and time.
 */
export function planWrite(path: string, content: string, guard?: WriteGuard): WritePlan {
  const q = shellQuoteSingle(path);
  const dir = shellQuoteSingle(dirnamePosix(path));
  // One pass over the content tells both its form and, when ASCII, its size in bytes.
  const ascii = isAscii(content);
  const input = ascii ? content : wellFormed(content);
  const bytes = ascii ? input.length : utf8Length(input);
  const folder = `{ [ -d ${dir} ] || mkdir -p -- ${dir} 2>/dev/null; }`;
  const script = [
    ...(guard ? [snapshotScript(path, READ_EXEC_BYTES, guardLines(guard)), `printf '\\n${WRITE_BEGIN}\\n'`] : []),
    // A channel that ended early leaves a short copy; SSH's MAC already rules out altered bytes.
    // dd's report, a line "<count> bytes ...", tells the copy's size without one more program;
    // a report of another form or language leaves the count to wc. Some wc print the count
    // after blanks, which the shell cuts off.
    'whole() {',
    `  case "$COPY_REPORT" in *'\n${bytes} bytes'*) return 0;; esac`,
    '  COPY_SIZE=$(wc -c < "$1")',
    `  [ "\${COPY_SIZE##*[!0-9]}" = '${bytes}' ] || { printf '${WRITE_MISMATCH}\\n'; return 1; }`,
    '}',
    // Where nothing stands, noclobber opens the file exclusively (never through a link), so nothing
    // is there to lose: the copy and the in-place write would only cost two programs more.
    // `command` keeps a shell that exits on a failed `exec` going.
    `if [ ! -e ${q} ] && ${folder} && { set -C; command exec 3> ${q}; } 2>/dev/null; then`,
    '  set +C',
    `  COPY_REPORT=$(exec dd bs=65536 2>&1 >&3) && exec 3>&- && whole ${q} || { rm -f -- ${q}; exit 1; }`,
    `  printf '${WRITE_OK}\\n'`,
    'else',
    '  set +C',
    // The copy's name is made here, not by a program on the host; the copy is made only where
    // nothing stands, readable by its owner alone.
    `  TMPFILE="\${TMPDIR:-/tmp}/.vantrel-write-${unguessableName()}"`,
    `  trap 'rm -f "$TMPFILE"' EXIT`,
    '  COPY_REPORT=$(umask 077 && set -C && exec dd bs=65536 2>&1 > "$TMPFILE") && whole "$TMPFILE" || exit 1',
    `  if ${folder} && cat -- "$TMPFILE" > ${q} 2>/dev/null; then`,
    `    printf '${WRITE_OK}\\n'`,
    '  else',
    `    sudo -n mkdir -p -- ${dir} && sudo -n tee -- ${q} >/dev/null < "$TMPFILE" && printf '${WRITE_SUDO}\\n'`,
    '  fi || exit 1',
    '  trap - EXIT',
    '  rm -f -- "$TMPFILE" &',
    'fi',
    // The written file is hashed while its time is taken (and a copy goes), each a job of its
    // own, so that the exec lasts as long as the longest of them: each line is printed whole, in
    // either order.
    `{ ${hashInto('WRITTEN_HASH', q).join('; ')}; printf '${WRITE_HASH}:%s\\n' "$WRITTEN_HASH"; } &`,
    `{ MTIME=$(stat -c %Y ${q} 2>/dev/null) || MTIME=$(stat -f %m ${q} 2>/dev/null); printf '${WRITE_MTIME}:%s\\n' "$MTIME"; } &`,
    'wait',
  ].join('\n');
  return { script, input };
}

/** A guarded write's output: whether its guard refused, the file as it stood, and what the write printed. */
export type GuardedWrite = { refused: boolean; before: Snapshot; written: string };

export function readGuardedWrite(stdout: string): GuardedWrite {
  // The file's bytes come before the write's marker and may hold any text, so the last one counts.
  const begin = stdout.lastIndexOf(`\n${WRITE_BEGIN}\n`);
  const head = begin < 0 ? stdout : stdout.slice(0, begin);
  const refusedAt = head.indexOf(WRITE_REFUSED);
  const factsAt = head.indexOf(`${FILE_FACTS}:`);
  const refused = begin < 0 && refusedAt >= 0 && (factsAt < 0 || refusedAt < factsAt);
  return { refused, before: decodeSnapshot(head), written: begin < 0 ? '' : stdout.slice(begin + WRITE_BEGIN.length + 2) };
}

/** What the exec reported of the written file: its hash (or the no-hash marker) and its time. */
export function readWriteReport(stdout: string): { hash: string; mtimeMs: number | null } {
  const hash = new RegExp(`${WRITE_HASH}:(\\S*)`).exec(stdout)?.[1] ?? NO_HASH;
  const mtime = new RegExp(`${WRITE_MTIME}:(\\d+)`).exec(stdout)?.[1];
  return { hash: hash === '' ? NO_HASH : hash, mtimeMs: mtime === undefined ? null : Number(mtime) * 1000 };
}

/** The output without the script's own markers, for a failure's text. */
export function withoutWriteMarkers(output: string): string {
  return output
    .split('\n')
    .filter((line) => !line.startsWith(`${WRITE_HASH}:`) && !line.startsWith(`${WRITE_MTIME}:`))
    .join('\n')
    .split(WRITE_OK)
    .join('')
    .split(WRITE_SUDO)
    .join('')
    .split(WRITE_MISMATCH)
    .join('')
    .trim();
}
