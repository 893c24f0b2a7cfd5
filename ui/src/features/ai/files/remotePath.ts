// What the file tools refuse of a path before anything runs on the host, and where a path leads there.
import { shellQuoteSingle } from '../../../lib/shellWords';
import { runOnSession } from '../sessionExec';

export const RELATIVE_PATH_TEXT = 'Path must be absolute (starting with /)';

/** Why the path may not be used; null when it may. */
export function validateRemotePath(path: string): string | null {
  if (path.trim() === '') return 'Path must not be empty.';
  if (path.includes('\0')) return 'Path contains null byte — rejected.';
  if (path.startsWith('~')) return 'Path must be absolute (starting with /), not ~.';
  // A relative path would be taken from wherever the fresh shell of each exec starts.
  if (!path.startsWith('/')) return RELATIVE_PATH_TEXT;
  if (path.split('/').includes('..')) return 'Path contains ".." traversal — rejected for safety.';
  return null;
}

const DEVICE_PATHS = new Set(['/dev/zero', '/dev/random', '/dev/urandom', '/dev/full', '/dev/stdin', '/dev/tty', '/dev/console', '/dev/stdout', '/dev/stderr', '/dev/fd/0', '/dev/fd/1', '/dev/fd/2']);
const PROCESS_DESCRIPTOR = /^\/proc\/(self|\d+)\/fd\/[012]$/;

/** A device that would block or never end. */
export function isBlockingDevicePath(path: string): boolean {
  return DEVICE_PATHS.has(path) || PROCESS_DESCRIPTOR.test(path);
}

const BINARY_EXTENSIONS = new Set(
  '7z a avi bin bmp class dylib dll doc docx eot exe gif gz ico icns jar jpeg jpg lock mov mp3 mp4 o otf pdf png pyc so tar tif tiff ttf wasm webm webp woff woff2 xls xlsx zip'.split(' '),
);

export function hasBinaryExtension(path: string): boolean {
  const name = path.split('/').pop() ?? '';
  const dot = name.lastIndexOf('.');
  return dot >= 0 && BINARY_EXTENSIONS.has(name.slice(dot + 1).toLowerCase());
}

const CRITICAL_REMOVALS = new Set(['/etc', '/usr', '/bin', '/sbin', '/lib', '/boot', '/sys', '/proc', '/dev']);

export function isCriticalRemoval(path: string): boolean {
  return CRITICAL_REMOVALS.has(path.replace(/\/+$/, ''));
}

/** Whether `resolved` is the folder or below it. */
export function isInsideFolder(resolved: string, folder: string): boolean {
  if (folder === '/') return true;
  const base = folder.replace(/\/+$/, '');
  return resolved === base || resolved.startsWith(`${base}/`);
}

/** The refusal of a path that the host resolves outside the working folder; null when it stays inside or cannot be told. */
export async function checkSymlinkEscape(sessionId: string, path: string, workingDirectory: string | null | undefined, signal?: AbortSignal): Promise<string | null> {
  if (!workingDirectory) return null;
  let resolved: string;
  try {
    const reply = await runOnSession(sessionId, `realpath ${shellQuoteSingle(path)} 2>/dev/null`, { silent: true, timeoutMs: 5000, signal });
    if ('error' in reply) return null;
    resolved = reply.output.trim();
  } catch {
    return null;
  }
  if (resolved === '' || isInsideFolder(resolved, workingDirectory)) return null;
  return `Error: path resolves outside workspace via symlink — resolved to ${resolved}`;
}
