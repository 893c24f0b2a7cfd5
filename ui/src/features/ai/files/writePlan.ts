// How content reaches a remote file: base64 pieces over several execs into a temporary copy, whose
// hash is checked before the copy is written over the file in place.
import { bytesToBase64 } from '../../../lib/base64';
import { shellQuoteSingle } from '../../../lib/shellWords';
import { dirnamePosix } from '../textRules';

/** Base64 characters per exec: one argument of 128 KiB or more fails on Linux, and the command travels as one. */
export const WRITE_PIECE_CHARS = 64 * 1024;
export const WRITE_CONTENT_CHARS = 512000;
export const WRITE_OK = '__VANTREL_WRITE_OK__';
export const WRITE_SUDO = '__VANTREL_WRITE_SUDO__';
export const WRITE_TEMP = '__VANTREL_WRITE_TEMP__';
export const WRITE_MISMATCH = '__VANTREL_WRITE_MISMATCH__';
export const NO_HASH = '__NO_HASH__';

/** The content's UTF-8 bytes as base64, in pieces that each decode on their own (a multiple of 4 characters). */
export function planWritePieces(content: string): string[] {
  const base64 = bytesToBase64(new TextEncoder().encode(content));
  const pieces: string[] = [];
  for (let start = 0; start < base64.length; start += WRITE_PIECE_CHARS) pieces.push(base64.slice(start, start + WRITE_PIECE_CHARS));
  return pieces;
}

const hashOf = (file: string) => `{ sha256sum -b ${file} 2>/dev/null || shasum -a 256 ${file} 2>/dev/null || echo ${NO_HASH}; } | cut -c1-64`;

export function remoteHashScript(path: string): string {
  return hashOf(shellQuoteSingle(path));
}

/** A temporary path as mktemp prints it; anything else is not put into a command. */
export function safeTempPath(text: string): string | null {
  const path = text.trim();
  return /^\/[A-Za-z0-9._/-]+$/.test(path) ? path : null;
}

/**
 * The execs of one write. Content of one piece goes in one exec; more pieces go each into a part
 * file beside a temporary file, all at once, and a last exec joins them. Either way the copy's hash
 * is checked before `cat >` writes it over the file, which keeps an existing file's inode, mode,
 * owner and links; a new file gets the umask's mode.
 */
export interface WritePlan {
  single: string | null;
  /** Makes the temporary file and prints its path. */
  start: string;
  pieces: (temp: string) => string[];
  finish: (temp: string) => string;
  /** Removes the temporary file and its parts after a failed piece. */
  cleanup: (temp: string) => string;
}

function placeLines(path: string, sha256: string): string[] {
  const q = shellQuoteSingle(path);
  const dir = shellQuoteSingle(dirnamePosix(path));
  return [
    `COPY_HASH=$(${hashOf('"$TMPFILE"')})`,
    `if [ "$COPY_HASH" != '${sha256}' ] && [ "$COPY_HASH" != '${NO_HASH}' ]; then printf '${WRITE_MISMATCH}\\n'; exit 1; fi`,
    `if mkdir -p -- ${dir} 2>/dev/null && cat -- "$TMPFILE" > ${q} 2>/dev/null; then`,
    `  printf '${WRITE_OK}\\n'`,
    'else',
    `  sudo -n mkdir -p -- ${dir} && sudo -n tee -- ${q} >/dev/null < "$TMPFILE" && printf '${WRITE_SUDO}\\n'`,
    'fi',
  ];
}

const decodeInto = (piece: string, file: string) => `printf '%s' '${piece}' | base64 -d > ${file} || exit 1`;

export function planWrite(path: string, pieces: readonly string[], sha256: string): WritePlan {
  const parts = pieces.map((_, index) => `"$TMPFILE".${index}`).join(' ');
  const named = (temp: string) => `TMPFILE=${shellQuoteSingle(temp)}`;
  const single =
    pieces.length <= 1
      ? ['TMPFILE=$(mktemp) || exit 1', `trap 'rm -f "$TMPFILE"' EXIT`, ...(pieces.length === 1 ? [decodeInto(pieces[0], '"$TMPFILE"')] : []), ...placeLines(path, sha256)].join('\n')
      : null;
  return {
    single,
    start: `TMPFILE=$(mktemp) || exit 1\nprintf '${WRITE_TEMP}:%s\\n' "$TMPFILE"`,
    pieces: (temp) => pieces.map((piece, index) => `${named(temp)}\n${decodeInto(piece, `"$TMPFILE".${index}`)}`),
    finish: (temp) => [named(temp), `trap 'rm -f -- "$TMPFILE" ${parts}' EXIT`, `cat -- ${parts} > "$TMPFILE" || exit 1`, ...placeLines(path, sha256)].join('\n'),
    cleanup: (temp) => `${named(temp)}\nrm -f -- "$TMPFILE" ${parts}`,
  };
}

/** The temporary path the start printed. */
export function tempPathOf(stdout: string): string | null {
  const match = new RegExp(`${WRITE_TEMP}:(.*)`).exec(stdout);
  return match ? safeTempPath(match[1]) : null;
}
