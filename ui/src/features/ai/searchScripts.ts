// The host scripts behind glob_files and grep_files. Every value the model gave is inlined as one
// single-quoted word; the places the agent may not read are left out of the walk.
import { shellQuoteSingle } from '../../lib/shellWords';
import { expandTilde, PROTECTED_PATH_PREFIXES } from './permissionPaths';

/** What a search leaves out: names anywhere, folder names anywhere, and paths under the search root. */
export interface SearchExclusions {
  names: string[];
  dirs: string[];
  /** Relative to the search root, without a leading slash. */
  anchored: string[];
}

export interface SearchPlace {
  /** The folder the script starts in: the agent's folder, else the target's hint. */
  workingDirectory?: string | null;
  /** The folder (or, for grep, file) the model named; absent searches the working directory. */
  path?: string;
  exclusions: SearchExclusions;
}

export interface GlobRequest extends SearchPlace {
  pattern: string;
  headLimit: number;
  offset: number;
}

export type GrepMode = 'content' | 'files_with_matches' | 'count';

export interface GrepRequest extends SearchPlace {
  pattern: string;
  glob?: string;
  caseInsensitive: boolean;
  headLimit: number;
  offset: number;
  mode: GrepMode;
  context?: number;
  after?: number;
  before?: number;
  lineNumbers: boolean;
  type?: string;
  multiline: boolean;
}

/** A path as one shell word; a leading "~" stays the host's home, since quoting would make it literal. */
export function hostPathWord(path: string): string {
  if (path === '~') return '"$HOME"';
  if (path.startsWith('~/')) return `"$HOME"/${shellQuoteSingle(path.slice(2))}`;
  return shellQuoteSingle(path);
}

const HOME_ENTRY = /^~\/(.+)$/;

/**
 * The read deny patterns and the protected places a walk from `root` would reach. Without a known
 * home, or without an absolute root, the home's protected entries are left out by name wherever they are.
 */
export function searchExclusions(denyPatterns: readonly string[], root: string | undefined, home?: string): SearchExclusions {
  const exclusions: SearchExclusions = { names: [], dirs: [], anchored: [] };
  for (const raw of denyPatterns) {
    const pattern = raw.trim();
    if (pattern === '') continue;
    if (pattern.endsWith('/')) exclusions.dirs.push(pattern.replace(/\/+$/, ''));
    else exclusions.names.push(pattern);
  }
  const absoluteRoot = root?.startsWith('/') ? root : undefined;
  for (const prefix of PROTECTED_PATH_PREFIXES) {
    const homeEntry = HOME_ENTRY.exec(prefix);
    const place = homeEntry && home ? expandTilde(prefix, home) : prefix;
    if (homeEntry && (!home || !absoluteRoot)) {
      exclusions.names.push(homeEntry[1]);
      continue;
    }
    if (!absoluteRoot) continue;
    if (absoluteRoot === '/') exclusions.anchored.push(place.slice(1));
    else if (place.startsWith(`${absoluteRoot}/`)) exclusions.anchored.push(place.slice(absoluteRoot.length + 1));
  }
  return exclusions;
}

const baseName = (path: string) => path.split('/').pop() ?? path;
const words = (flag: string, values: readonly string[]) => values.map((value) => `${flag}${shellQuoteSingle(value)}`);

// ripgrep lets the last matching glob decide: the exclusions come after the model's own glob, so
// that a glob of `*.pem` cannot bring back what a deny pattern left out.
function rgExcludes({ names, dirs, anchored }: SearchExclusions): string[] {
  return [`-g '!.git'`, `-g '!node_modules'`, ...words('-g ', names.map((name) => `!${name}`)), ...words('-g ', dirs.map((dir) => `!${dir}/`)), ...words('-g ', anchored.map((path) => `!/${path}`))];
}

// GNU grep matches excluded folders by base name only: an anchored place is left out wherever its name occurs.
function grepExcludes({ names, dirs, anchored }: SearchExclusions): string[] {
  const byName = [...names, ...anchored.map(baseName)];
  return ['--exclude-dir=.git', '--exclude-dir=node_modules', ...words('--exclude=', byName), ...words('--exclude-dir=', [...byName, ...dirs])];
}

function findPrunes({ names, dirs, anchored }: SearchExclusions): string {
  const tests = [
    '-type d \\( -name .git -o -name node_modules \\)',
    ...names.map((name) => `-name ${shellQuoteSingle(name)}`),
    ...dirs.map((dir) => `-type d -name ${shellQuoteSingle(dir)}`),
    ...anchored.map((path) => `-path ${shellQuoteSingle(`./${path}`)}`),
  ];
  return `\\( ${tests.join(' -o ')} \\) -prune`;
}

const startIn = (folder: string | null | undefined) => (folder ? `cd -- ${shellQuoteSingle(folder)} 2>/dev/null; ` : '');

/** `tail` past the offset, `head` one past the limit so the answer knows when there was more. */
function pageFilters(offset: number, headLimit: number): string {
  const skip = offset > 0 ? ` | tail -n +${offset + 1}` : '';
  return `${skip} | ${headLimit > 0 ? `head -n ${headLimit + 1}` : 'cat'}`;
}

const STRIP_DOT = `sed 's|^\\./||'`;

export function buildGlobScript(request: GlobRequest): string {
  const { pattern, path, exclusions } = request;
  const place = path ? hostPathWord(path) : '.';
  const checks = path ? `if [ -e ${place} ] && [ ! -d ${place} ]; then echo ERR:NOT_DIR; exit 0; fi; if [ ! -e ${place} ]; then echo ERR:NOT_FOUND; exit 0; fi; ` : '';
  const findPattern = shellQuoteSingle(pattern.includes('/') ? pattern : `*/${pattern}`);
  const find = `find . ${findPrunes(exclusions)} -o -type f -path ${findPattern}`;
  const rg = `L=$(rg --files --hidden -g ${shellQuoteSingle(pattern)} ${rgExcludes(exclusions).join(' ')} . 2>/dev/null | ${STRIP_DOT}); [ -n "$L" ] || exit 0; ` +
    `if S=$(printf '%s\\n' "$L" | xargs -d '\\n' stat --printf='%Y %n\\n' 2>/dev/null); then printf '%s\\n' "$S" | sort -rn | cut -d' ' -f2-; else printf '%s\\n' "$L" | sort; fi`;
  const fallback = `if S=$(${find} -printf '%T@ %p\\n' 2>/dev/null); then printf '%s\\n' "$S" | sort -rn | cut -d' ' -f2- | ${STRIP_DOT}; else ${find} -print 2>/dev/null | ${STRIP_DOT} | sort; fi`;
  return `${startIn(request.workingDirectory)}${checks}cd -- ${place} 2>/dev/null || exit 1; { if command -v rg >/dev/null 2>&1; then ${rg}; else ${fallback}; fi; } | grep -v '^$'${pageFilters(request.offset, request.headLimit)}`;
}

function rgFlags(request: GrepRequest): string[] {
  const flags: string[] = [];
  if (request.caseInsensitive) flags.push('-i');
  if (request.mode === 'files_with_matches') flags.push('-l');
  if (request.mode === 'count') flags.push('-c');
  if (request.mode === 'content') {
    if (request.context !== undefined) flags.push(`-C ${request.context}`);
    else {
      if (request.after !== undefined) flags.push(`-A ${request.after}`);
      if (request.before !== undefined) flags.push(`-B ${request.before}`);
    }
    if (request.lineNumbers) flags.push('-n');
  }
  if (request.type) flags.push(`--type ${shellQuoteSingle(request.type)}`);
  if (request.multiline) flags.push('-U --multiline-dotall');
  // A stable order, so that an offset pages on where the last call stopped.
  flags.push('--hidden', '--sort path');
  if (request.glob) flags.push(`-g ${shellQuoteSingle(request.glob)}`);
  flags.push(...rgExcludes(request.exclusions));
  if (request.pattern.startsWith('-')) flags.push('-e');
  return flags;
}

function grepFlags(request: GrepRequest): string[] {
  const flags: string[] = [];
  if (request.caseInsensitive) flags.push('-i');
  if (request.mode === 'files_with_matches') flags.push('-l');
  if (request.mode === 'count') flags.push('-c');
  if (request.mode === 'content' && request.lineNumbers) flags.push('-n');
  flags.push('-r', '-I', '--color=never');
  // As with ripgrep, the last matching option decides.
  if (request.glob) flags.push(`--include=${shellQuoteSingle(request.glob)}`);
  return [...flags, ...grepExcludes(request.exclusions)];
}

export function buildGrepScript(request: GrepRequest): string {
  const { path } = request;
  // A folder is searched from inside, a file by its name; anything else is reported.
  const target = path
    ? `if [ -d ${hostPathWord(path)} ]; then cd -- ${hostPathWord(path)} || exit 1; set -- .; elif [ -f ${hostPathWord(path)} ]; then set -- ${hostPathWord(path)}; else echo ERR:NOT_FOUND; exit 0; fi; `
    : 'set -- .; ';
  const pattern = shellQuoteSingle(request.pattern);
  const rg = `rg ${rgFlags(request).join(' ')} ${pattern} "$@" 2>/dev/null`;
  // grep counts every file it read, those without a match as 0; ripgrep names only the matching ones.
  const zeroCounts = request.mode === 'count' ? ` | grep -v -e ':0$' -e '^0$'` : '';
  const grep = `grep ${grepFlags(request).join(' ')} -e ${pattern} "$@" 2>/dev/null${zeroCounts}`;
  return `${startIn(request.workingDirectory)}${target}{ if command -v rg >/dev/null 2>&1; then ${rg}; else ${grep}; fi; } | ${STRIP_DOT}${pageFilters(request.offset, request.headLimit)}`;
}
