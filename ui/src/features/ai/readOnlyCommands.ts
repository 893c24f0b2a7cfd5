// Which command lines only look: every command of the line must be a reader whose arguments do not
// turn it into a writer (find -delete, sed w, git branch -D), and nothing may be redirected but to
// /dev/null or onto another descriptor.
import { hasUnquotedSubstitution, splitCommands, tokenizeShell, type CommandSegment } from './shellTokens';

export const SAFE_COMMAND_PREFIXES = [
  'git status', 'git diff', 'git log', 'git show', 'git branch', 'git remote', 'git fetch', 'git stash list', 'git tag', 'git blame', 'git ls-files', 'git rev-parse',
  'git describe', 'ls', 'la', 'll', 'cat', 'head', 'tail', 'less', 'more', 'find', 'locate', 'which', 'whereis', 'file', 'stat', 'wc', 'du', 'df', 'pwd', 'ps', 'top',
  'htop', 'uname', 'whoami', 'id', 'hostname', 'uptime', 'env', 'printenv', 'echo', 'date', 'cal', 'grep', 'egrep', 'fgrep', 'rg', 'ag', 'awk', 'sed -n', 'sort', 'uniq',
  'cut', 'tr', 'diff', 'comm', 'cmp', 'npm list', 'npm outdated', 'pip list', 'pip show', 'cargo tree', 'go list',
];

/** The permission engine's own read-only starts. */
export const ENGINE_READ_ONLY_PREFIXES = ['pwd', 'ls', 'cat', 'head', 'tail', 'grep', 'rg', 'find', 'git status', 'git diff', 'git log', 'git show', 'ps', 'env', 'echo', 'whoami', 'id', 'date'];

const FIND_ACTIONS = /^-(exec|execdir|ok|okdir|delete|fprint|fprint0|fprintf|fls)$/;
const GIT_RUNS_PROGRAM = /^--(output|upload-pack|receive-pack|exec|ext-diff)(=|$)/;
const GIT_BRANCH_CHANGES = /^(-[dDmMcCfu]|--(delete|move|copy|force|set-upstream-to|unset-upstream|edit-description|track|no-track|create-reflog))(=|$)/;
const GIT_BRANCH_LISTS = /^(-l|--list|-a|--all|-r|--remotes|--contains|--no-contains|--merged|--no-merged|--points-at)(=|$)/;
const GIT_TAG_CHANGES = /^(-[dasfmFuv]|--(delete|annotate|sign|force|message|file|local-user|verify|edit|cleanup|create-reflog))(=|$)/;
const GIT_TAG_LISTS = /^(-l|--list|-n\d*|--contains|--no-contains|--merged|--no-merged|--points-at)(=|$)/;
const GIT_REMOTE_READS = new Set(['-v', '--verbose', 'show', 'get-url']);
const SED_SAFE_OPTIONS = /^(-n|-E|-r|-s|-u|-z|--quiet|--silent|--posix|--regexp-extended|--separate|--unbuffered|--null-data|--debug|--sandbox)$/;

/** Whether a sed script only prints: no `e`, `w`, `r` or `W` command and no `e` or `w` flag on a substitution. */
export function isPrintOnlySedScript(script: string): boolean {
  const readDelimited = (at: number, delimiter: string): number => {
    for (let i = at; i < script.length; i += 1) {
      if (script[i] === '\\') i += 1;
      else if (script[i] === delimiter) return i + 1;
    }
    return -1;
  };
  let i = 0;
  while (i < script.length) {
    const c = script[i];
    if (/[\s;{}!,0-9$~+]/.test(c) || 'pPlnNdDgGhHxqQz='.includes(c)) {
      i += 1;
    } else if (c === '/' || c === '\\') {
      const at = c === '\\' ? i + 2 : i + 1;
      i = readDelimited(at, c === '\\' ? script[i + 1] : '/');
      if (i < 0) return false;
      while (/[IM]/.test(script[i] ?? '')) i += 1;
    } else if (c === 's' || c === 'y') {
      const delimiter = script[i + 1];
      if (delimiter === undefined || /[\s\\\n]/.test(delimiter)) return false;
      const middle = readDelimited(i + 2, delimiter);
      const end = middle < 0 ? -1 : readDelimited(middle, delimiter);
      if (end < 0) return false;
      i = end;
      if (c === 's') {
        const flags = /^[gpiImM0-9]*/.exec(script.slice(i))![0];
        i += flags.length;
        if (/^[ew]/.test(script.slice(i))) return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

function sedOnlyPrints(args: readonly string[]): boolean {
  let script: string | undefined;
  const scripts: string[] = [];
  for (let i = 0; i < args.length; i += 1) {
    const arg = args[i];
    if (arg === '-e' || arg === '--expression') {
      if (args[i + 1] === undefined) return false;
      scripts.push(args[(i += 1)]);
    } else if (arg.startsWith('--expression=')) scripts.push(arg.slice('--expression='.length));
    else if (arg.startsWith('-') && arg !== '-') {
      if (!SED_SAFE_OPTIONS.test(arg)) return false;
    } else if (scripts.length === 0 && script === undefined) script = arg;
  }
  if (script !== undefined) scripts.push(script);
  return scripts.length > 0 && scripts.every(isPrintOnlySedScript);
}

function gitOnlyReads(args: readonly string[]): boolean {
  if (args.some((arg) => GIT_RUNS_PROGRAM.test(arg))) return false;
  const [sub, ...rest] = args;
  const positional = rest.filter((arg) => !arg.startsWith('-'));
  if (sub === 'branch') return !rest.some((arg) => GIT_BRANCH_CHANGES.test(arg)) && (positional.length === 0 || rest.some((arg) => GIT_BRANCH_LISTS.test(arg)));
  if (sub === 'tag') return !rest.some((arg) => GIT_TAG_CHANGES.test(arg)) && (positional.length === 0 || rest.some((arg) => GIT_TAG_LISTS.test(arg)));
  if (sub === 'remote') return rest.every((arg) => GIT_REMOTE_READS.has(arg) || !arg.startsWith('-')) && (rest.length === 0 || GIT_REMOTE_READS.has(rest[0]));
  return true;
}

/** Argument checks of the readers that some arguments make write, run programs or leave a file behind. */
function argumentsOnlyRead(segment: CommandSegment): boolean {
  const { binary, args } = segment.command;
  if (args.some((arg) => /^--output(=|$)/.test(arg))) return false;
  switch (binary) {
    case 'find':
      return !args.some((arg) => FIND_ACTIONS.test(arg));
    case 'env':
      return args.length === 0;
    case 'sed':
      return sedOnlyPrints(args);
    case 'git':
      return gitOnlyReads(args);
    case 'sort':
      return !args.some((arg) => (/^-[A-Za-z]*o/.test(arg) && !arg.startsWith('--')) || arg.startsWith('--compress-program'));
    case 'rg':
      return !args.some((arg) => /^--pre(=|$)/.test(arg));
    case 'uniq':
      // A second file name is where uniq writes.
      return args.filter((arg) => !arg.startsWith('-')).length < 2;
    case 'awk':
      // awk programs can write files and run commands; reading that out of the program is not worth the risk.
      return false;
    default:
      return true;
  }
}

const startsWithPrefix = (text: string, prefix: string) => text === prefix || text.startsWith(`${prefix} `) || text.startsWith(`${prefix}\t`);

/** The only redirects a reader may carry: into /dev/null, or one descriptor onto another (`2>&1`). */
const isHarmlessRedirect = (operator: string, target: string) => ((operator === '>' || operator === '>>') && target === '/dev/null') || (operator === '>&' && /^\d+$/.test(target));

/**
 * Whether every command of the line is a reader from the given list with arguments that only read,
 * joined by pipes or sequence operators, never sent to the background.
 */
export function isReadOnlyCommandLine(command: string, prefixes: readonly string[] = SAFE_COMMAND_PREFIXES): boolean {
  const trimmed = command.trim();
  if (trimmed === '' || hasUnquotedSubstitution(trimmed)) return false;
  const tokens = tokenizeShell(trimmed);
  if (tokens === null) return false;
  const segments = splitCommands(tokens);
  if (segments.length === 0) return false;
  return segments.every((segment) => {
    if (segment.operator === '&' || segment.operator === '(' || segment.operator === ')') return false;
    if (segment.assignments.length > 0 || segment.command.binary === '__SUBST__') return false;
    if (!segment.redirects.every(({ operator, target }) => isHarmlessRedirect(operator, target))) return false;
    // Wrappers change what runs (`sudo cat`, `xargs rm`): the reader must be the first word.
    const text = segment.words.join(' ');
    const wrapped = segment.words.length - segment.command.args.length > 1;
    return !wrapped && prefixes.some((prefix) => startsWithPrefix(text, prefix)) && argumentsOnlyRead(segment);
  });
}

/** A command the executor may run without asking, as far as the command itself goes. */
export function isSafeCommand(command: string): boolean {
  return isReadOnlyCommandLine(command, SAFE_COMMAND_PREFIXES);
}

/** Ask mode runs readers only; this is the one test, so what it runs and what it refuses cannot differ. */
export function isAskModeCommandAllowed(command: string): boolean {
  return isReadOnlyCommandLine(command, SAFE_COMMAND_PREFIXES);
}
