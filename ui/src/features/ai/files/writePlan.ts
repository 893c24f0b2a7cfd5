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

export interface WriteStep {
  /** The exec's script; `temp` is the temporary file the first step made. */
  script: (temp: string | null) => string;
  last: boolean;
}

/**
 * The execs of one write: the first makes the temporary file and prints its path (unless it is also
 * the last), each appends its piece, and the last checks the copy's hash and writes it over the file.
 * `cat >` keeps an existing file's inode, mode, owner and links; a new file gets the umask's mode.
 */
export function planWriteSteps(path: string, pieces: readonly string[], sha256: string): WriteStep[] {
  const q = shellQuoteSingle(path);
  const dir = shellQuoteSingle(dirnamePosix(path));
  const count = Math.max(1, pieces.length);
  return Array.from({ length: count }, (_, index) => {
    const last = index === count - 1;
    const piece = pieces[index];
    return {
      last,
      script: (temp) => {
        const lines = [index === 0 ? 'TMPFILE=$(mktemp) || exit 1' : `TMPFILE=${shellQuoteSingle(temp ?? '')}`];
        if (last || index === 0) lines.push(last ? `cleanup() { rm -f "$TMPFILE"; }` : `cleanup() { [ "$DONE" = 1 ] || rm -f "$TMPFILE"; }`, 'trap cleanup EXIT');
        if (piece !== undefined) lines.push(`printf '%s' '${piece}' | base64 -d >> "$TMPFILE" || exit 1`);
        if (!last) {
          if (index === 0) lines.push('DONE=1', `printf '${WRITE_TEMP}:%s\\n' "$TMPFILE"`);
          return lines.join('\n');
        }
        lines.push(
          `COPY_HASH=$(${hashOf('"$TMPFILE"')})`,
          `if [ "$COPY_HASH" != '${sha256}' ] && [ "$COPY_HASH" != '${NO_HASH}' ]; then printf '${WRITE_MISMATCH}\\n'; exit 1; fi`,
          `if mkdir -p -- ${dir} 2>/dev/null && cat -- "$TMPFILE" > ${q} 2>/dev/null; then`,
          `  printf '${WRITE_OK}\\n'`,
          'else',
          `  sudo -n mkdir -p -- ${dir} && sudo -n tee -- ${q} >/dev/null < "$TMPFILE" && printf '${WRITE_SUDO}\\n'`,
          'fi',
        );
        return lines.join('\n');
      },
    };
  });
}

/** The temporary path the first of several steps printed. */
export function tempPathOf(stdout: string): string | null {
  const match = new RegExp(`${WRITE_TEMP}:(.*)`).exec(stdout);
  return match ? safeTempPath(match[1]) : null;
}
