// What is sent around the model's command: the folder it starts in, a marker that carries the
// command's own exit status and the folder it ended in, and the background form with its log.
import { hasControlCharacter, shellQuoteSingle } from '../../lib/shellWords';

export const CWD_MARKER = '__VANTREL_CWD__';
export const BACKGROUND_LOG_PREFIX = '/tmp/vantrel_bg_';

/** Whether a folder reported by the host may be inlined into the next command. */
export function isSafeCwd(value: unknown): boolean {
  return typeof value === 'string' && value.startsWith('/') && value.length <= 4096 && !/[\x00-\x1f\x7f`$"'\\]/.test(value);
}

/** Why the folder cannot be used at all, or undefined; control characters could end the command line. */
export function unusableFolder(folder: string): string | undefined {
  return hasControlCharacter(folder) ? `Error: the working directory ${JSON.stringify(folder)} holds control characters.` : undefined;
}

const cdLine = (folder: string) => {
  const quoted = shellQuoteSingle(folder);
  return `cd -- ${quoted} || { echo cannot cd to ${quoted} >&2; exit 1; }`;
};

// One simple command of plain words: no operator, quote, substitution, expansion or redirect.
const PLAIN_WORDS = /^[A-Za-z0-9_./:=@%+,~*?-]+( +[A-Za-z0-9_./:=@%+,~*?-]+)*$/;
// Words that move the shell itself (also behind `builtin`, `command` or `time`) or run text as shell code.
const FOLDER_MOVERS = new Set(['cd', 'pushd', 'popd', 'source', '.', 'eval']);

/**
 * Whether the folder the command ends in can differ from the one it starts in, so that the marker
 * must report it. A plain command that moves nothing goes without: the shell then runs it in its
 * own place instead of forking for it, and the exec's own status is the command's.
 */
export function needsMarker(command: string): boolean {
  const trimmed = command.trim();
  return !PLAIN_WORDS.test(trimmed) || trimmed.split(/ +/).some((word) => FOLDER_MOVERS.has(word));
}

/**
 * The command on its own lines (so a trailing comment or `&` stays its own), then, when it may move
 * the folder, the marker with its exit status and folder; the exec ends with the command's status,
 * so `false` is exit code 1.
 */
export function wrapForegroundCommand(command: string, folder?: string): string {
  const lines = folder ? [cdLine(folder)] : [];
  lines.push(command);
  if (needsMarker(command)) lines.push(`__rc=$?; echo "${CWD_MARKER}:$__rc:$PWD"; exit $__rc`);
  return lines.join('\n');
}

/** Whether the output is that of the folder change before the command, which then never ran. */
export function failedFolderChange(stderr: string | undefined, code: number): boolean {
  return code === 1 && (stderr ?? '').startsWith('cannot cd to ');
}

export interface MarkedOutput {
  output: string;
  /** The command's exit status as the marker printed it. */
  code?: number;
  /** The folder the command ended in, when safe to reuse. */
  cwd?: string;
}

/** Cuts the last marker line and what follows it off the output and reads its status and folder. */
export function readMarker(output: string): MarkedOutput {
  const at = output.lastIndexOf(`${CWD_MARKER}:`);
  if (at < 0) return { output };
  const lineEnd = output.indexOf('\n', at);
  const line = output.slice(at + CWD_MARKER.length + 1, lineEnd < 0 ? undefined : lineEnd).trim();
  const match = /^(\d+):(.*)$/.exec(line);
  const before = output.slice(0, at).trimEnd();
  if (!match) return { output: before };
  const cwd = match[2].trim();
  return { output: before, code: Number(match[1]), ...(cwd !== '.' && isSafeCwd(cwd) ? { cwd } : {}) };
}

export const backgroundLogPath = (id: string) => `${BACKGROUND_LOG_PREFIX}${id}.log`;

/**
 * Starts the command detached with its output in a log that only the user can read: the log is made
 * under umask 077 and refused when something already stands at its path (noclobber), so a link
 * planted in /tmp is never written through. Prints the process id.
 */
export function wrapBackgroundCommand(command: string, logPath: string, folder?: string): string {
  const log = shellQuoteSingle(logPath);
  const lines = folder ? [cdLine(folder)] : [];
  lines.push(
    `(umask 077; set -C; : > ${log}) || { echo cannot create ${log} >&2; exit 1; }`,
    `nohup sh -c ${shellQuoteSingle(command)} >> ${log} 2>&1 < /dev/null &`,
    'echo $!',
  );
  return lines.join('\n');
}

/** Removes the logs of background commands left untouched for a week; run on its own, unseen. */
export const OLD_LOG_CLEANUP = `find /tmp -maxdepth 1 -name 'vantrel_bg_*.log' -type f -mtime +7 -delete 2>/dev/null; true`;
