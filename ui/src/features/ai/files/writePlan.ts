// How content reaches a remote file in one exec: its base64 comes on the command's standard input
// into a temporary copy, whose hash is checked before the copy is written over the file in place;
// the same exec then reports the written file's hash and modification time.
import { bytesToBase64 } from '../../../lib/base64';
import { shellQuoteSingle } from '../../../lib/shellWords';
import { dirnamePosix } from '../textRules';

export const WRITE_CONTENT_CHARS = 512000;
export const WRITE_OK = '__VANTREL_WRITE_OK__';
export const WRITE_SUDO = '__VANTREL_WRITE_SUDO__';
export const WRITE_MISMATCH = '__VANTREL_WRITE_MISMATCH__';
export const WRITE_HASH = '__VANTREL_WRITE_HASH__';
export const WRITE_MTIME = '__VANTREL_WRITE_MTIME__';
export const NO_HASH = '__NO_HASH__';

export interface WritePlan {
  /** The script: small whatever the content, so no argument comes near the system's limit. */
  script: string;
  /** The content's UTF-8 bytes as base64, for the script's standard input. */
  input: string;
}

// Every program started costs a fork on a loaded host: the hash is cut from the tool's line by the
// shell itself, and a folder that exists is not made again.
const hashInto = (name: string, file: string) => [`${name}=$(sha256sum -b ${file} 2>/dev/null || shasum -a 256 ${file} 2>/dev/null || echo ${NO_HASH})`, `${name}=\${${name}%% *}`];

/**
 * The copy's hash is checked before `cat >` writes it over the file, which keeps an existing file's
 * inode, mode, owner and links; a new file gets the umask's mode. Only a written file reports its
 * hash and time.
 */
export function planWrite(path: string, content: string, sha256: string): WritePlan {
  const q = shellQuoteSingle(path);
  const dir = shellQuoteSingle(dirnamePosix(path));
  const script = [
    'TMPFILE=$(mktemp) || exit 1',
    `trap 'rm -f "$TMPFILE"' EXIT`,
    'base64 -d > "$TMPFILE" || exit 1',
    ...hashInto('COPY_HASH', '"$TMPFILE"'),
    `if [ "$COPY_HASH" != '${sha256}' ] && [ "$COPY_HASH" != '${NO_HASH}' ]; then printf '${WRITE_MISMATCH}\\n'; exit 1; fi`,
    `if { [ -d ${dir} ] || mkdir -p -- ${dir} 2>/dev/null; } && cat -- "$TMPFILE" > ${q} 2>/dev/null; then`,
    `  printf '${WRITE_OK}\\n'`,
    'else',
    `  sudo -n mkdir -p -- ${dir} && sudo -n tee -- ${q} >/dev/null < "$TMPFILE" && printf '${WRITE_SUDO}\\n'`,
    'fi || exit 1',
    ...hashInto('WRITTEN_HASH', q),
    `printf '${WRITE_HASH}:%s\\n' "$WRITTEN_HASH"`,
    `printf '${WRITE_MTIME}:%s\\n' "$(stat -c %Y ${q} 2>/dev/null || stat -f %m ${q} 2>/dev/null)"`,
  ].join('\n');
  return { script, input: bytesToBase64(new TextEncoder().encode(content)) };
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
