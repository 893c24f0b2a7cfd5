// Path rules of the permission engine: expansion, normalisation, the working directory, protected
// places and the read deny patterns.
import { splitCommands, tokenizeShell } from './shellTokens';
import { normalizePosixPath as normalizePath } from './tools/pathRules';

export const PROTECTED_PATH_PREFIXES = ['/etc', '/usr', '/bin', '/sbin', '/System', '/Library', '/private/etc', '/root', '~/.ssh', '~/.zshrc', '~/.bashrc'];

export function expandTilde(path: string, home?: string): string {
  if (!home) return path;
  const base = home.length > 1 ? home.replace(/\/+$/, '') : home;
  if (path === '~') return base;
  if (path.startsWith('~/')) return `${base === '/' ? '' : base}/${path.slice(2)}`;
  return path;
}

const withoutTrailingSlashes = (path: string) => (path.length > 1 ? path.replace(/\/+$/, '') || '/' : path);

export function isInsideDirectory(path: string, directory?: string): boolean {
  if (!directory || !path.startsWith('/')) return false;
  const dir = withoutTrailingSlashes(normalizePath(directory));
  const target = withoutTrailingSlashes(normalizePath(path));
  return target === dir || target.startsWith(dir === '/' ? '/' : `${dir}/`);
}

export const isOutsideDirectory = (path: string, directory?: string) => Boolean(directory) && path.startsWith('/') && !isInsideDirectory(path, directory);

/**
 * A path under a protected prefix, unless the user works inside that protected place itself and the
 * path is in the working folder: with /etc/nginx as the folder, /etc/nginx/x is open; with the home
 * as the folder, ~/.ssh stays closed.
 */
export function isProtectedPath(path: string, directory?: string, home?: string): boolean {
  return PROTECTED_PATH_PREFIXES.some((raw) => {
    const prefix = raw.startsWith('~') ? expandTilde(raw, home) : raw;
    const under = (candidate: string) => candidate === prefix || candidate.startsWith(`${prefix}/`);
    if (!under(path)) return false;
    return !(directory && under(normalizePath(directory)) && isInsideDirectory(path, directory));
  });
}

export function matchesReadDenyPattern(path: string, patterns: readonly string[]): boolean {
  const base = path.split('/').filter(Boolean).pop() ?? '';
  return patterns.some((raw) => {
    const pattern = raw.trim();
    if (pattern === '') return false;
    if (pattern.startsWith('*')) return base.endsWith(pattern.slice(1));
    if (pattern.endsWith('/')) return path.includes(`/${pattern}`) || path.startsWith(pattern);
    return base === pattern;
  });
}

/** A path as the engine judges it: trimmed, "~" expanded, relative ones under the working directory, normalised. */
export function resolveForPolicy(path: string, directory?: string, home?: string): string {
  const expanded = expandTilde(path.trim(), home);
  const anchored = !expanded.startsWith('/') && !expanded.startsWith('~') && directory ? `${directory}/${expanded}` : expanded;
  return normalizePath(anchored);
}

/** Every argument of a command line that may name a place, option values and redirect targets included. */
export function commandPathArguments(command: string): string[] {
  const tokens = tokenizeShell(command.trim());
  if (tokens === null) return [];
  return splitCommands(tokens).flatMap((segment) => {
    const values = [...segment.command.args, ...segment.redirects.map((redirect) => redirect.target)].map((arg) => (/^-[^=]*=/.test(arg) ? arg.slice(arg.indexOf('=') + 1) : arg));
    return values.filter((value) => value !== '' && !value.startsWith('-'));
  });
}
