// A small quote-aware reading of a shell command, enough to see which programs it runs.

export type ShellTokenKind = 'word' | 'operator' | 'redirect' | 'subst' | 'env_assign' | 'pipe_shell';

export interface ShellToken {
  kind: ShellTokenKind;
  value: string;
  start: number;
  end: number;
}

export interface ExtractedCommand {
  /** Lower-cased program name after wrappers; "__SUBST__" for a command substitution. */
  binary: string;
  rawText: string;
  args: string[];
}

export interface ShellRedirect {
  operator: string;
  /** The descriptor written before the operator, as in `2>`. */
  fd?: string;
  target: string;
}

/** One command of a command line, with what surrounds it. */
export interface CommandSegment {
  command: ExtractedCommand;
  /** Every word as the shell sees it, wrappers included. */
  words: string[];
  assignments: string[];
  redirects: ShellRedirect[];
  /** The operator that ended this command, if any. */
  operator?: string;
}

export const SHELL_INTERPRETERS = new Set(['bash', 'sh', 'zsh', 'fish', 'ksh', 'dash', 'csh', 'tcsh', 'python', 'python3', 'perl', 'ruby', 'node']);
export const COMMAND_WRAPPERS = new Set(['command', 'env', 'sudo', 'nohup', 'nice', 'ionice', 'strace', 'ltrace', 'time', 'timeout', 'stdbuf', 'xargs', 'exec']);

// Words that open or continue a compound command; the program comes after them.
const SHELL_KEYWORDS = new Set(['!', '{', '}', 'if', 'then', 'else', 'elif', 'fi', 'do', 'done', 'while', 'until']);

// Options of the wrappers that take the next word as their value, so that value is not taken for the program.
const WRAPPER_VALUE_OPTIONS: Record<string, ReadonlySet<string>> = {
  sudo: new Set(['-u', '-g', '-C', '-D', '-h', '-p', '-r', '-t', '-U', '-T', '--user', '--group', '--chdir', '--host', '--prompt', '--role', '--type', '--other-user', '--command-timeout']),
  env: new Set(['-u', '-C', '-S', '--unset', '--chdir', '--split-string']),
  nice: new Set(['-n', '--adjustment']),
  ionice: new Set(['-c', '-n', '-p', '-P', '-u', '--class', '--classdata']),
  timeout: new Set(['-s', '-k', '--signal', '--kill-after']),
  strace: new Set(['-o', '-e', '-p', '-s', '-u', '-a', '-E', '-P', '-I', '-b', '-X']),
  ltrace: new Set(['-o', '-e', '-p', '-s', '-u', '-a', '-n', '-l', '-x', '-L']),
  stdbuf: new Set(['-i', '-o', '-e']),
  xargs: new Set(['-I', '-n', '-P', '-d', '-a', '-E', '-L', '-s', '--max-args', '--max-procs', '--delimiter', '--arg-file', '--max-chars', '--replace']),
  exec: new Set(['-a']),
};

const isBlank = (c: string) => c === ' ' || c === '\t';
const NAME_ASSIGN = /^[A-Za-z_][A-Za-z0-9_]*=/;

class ShellSyntaxError extends Error {}

const SIMPLE_ESCAPES: Record<string, string> = { a: '\x07', b: '\b', e: '\x1b', E: '\x1b', f: '\f', n: '\n', r: '\r', t: '\t', v: '\v', '\\': '\\', "'": "'", '"': '"' };

/** Reads `$'...'` from `i` (at the `$`); returns the resolved text and the index after the closing quote. */
function readAnsiC(text: string, i: number): [string, number] {
  let value = '';
  let j = i + 2;
  while (j < text.length) {
    const c = text[j];
    if (c === "'") return [value, j + 1];
    if (c !== '\\') {
      value += c;
      j += 1;
      continue;
    }
    const next = text[j + 1];
    if (next === undefined) break;
    const hex = next === 'x' ? /^[0-9a-fA-F]{1,2}/.exec(text.slice(j + 2)) : next === 'u' ? /^[0-9a-fA-F]{1,4}/.exec(text.slice(j + 2)) : null;
    const octal = /^[0-7]{1,3}/.exec(text.slice(j + 1));
    if (hex) {
      value += String.fromCodePoint(parseInt(hex[0], 16));
      j += 2 + hex[0].length;
    } else if (octal) {
      value += String.fromCharCode(parseInt(octal[0], 8));
      j += 1 + octal[0].length;
    } else {
      value += SIMPLE_ESCAPES[next] ?? next;
      j += 2;
    }
  }
  throw new ShellSyntaxError('unterminated $\'');
}

/** The index after the `)` that closes the `(` at `i`, counting nested parentheses and skipping quotes. */
function skipSubstitution(text: string, i: number): number {
  let depth = 0;
  for (let j = i; j < text.length; j += 1) {
    const c = text[j];
    if (c === '\\') j += 1;
    else if (c === "'") {
      const close = text.indexOf("'", j + 1);
      if (close < 0) break;
      j = close;
    } else if (c === '(') depth += 1;
    else if (c === ')') {
      depth -= 1;
      if (depth === 0) return j + 1;
    }
  }
  throw new ShellSyntaxError('unterminated $(');
}

function skipBacktick(text: string, i: number): number {
  for (let j = i + 1; j < text.length; j += 1) {
    if (text[j] === '\\') j += 1;
    else if (text[j] === '`') return j + 1;
  }
  throw new ShellSyntaxError('unterminated backtick');
}

/** Reads a double-quoted part from `i` (at the quote); backslash escapes only what the shell escapes there. */
function readDoubleQuoted(text: string, i: number): [string, number] {
  let value = '';
  let j = i + 1;
  while (j < text.length) {
    const c = text[j];
    if (c === '"') return [value, j + 1];
    if (c === '\\' && j + 1 < text.length) {
      const next = text[j + 1];
      if (next !== '\n') value += '$`"\\'.includes(next) ? next : `\\${next}`;
      j += 2;
    } else if (c === '$' && text[j + 1] === '(') {
      const end = skipSubstitution(text, j + 1);
      value += text.slice(j, end);
      j = end;
    } else if (c === '`') {
      const end = skipBacktick(text, j);
      value += text.slice(j, end);
      j = end;
    } else {
      value += c;
      j += 1;
    }
  }
  throw new ShellSyntaxError('unterminated double quote');
}

function readWord(text: string, start: number): { raw: string; value: string; end: number; whole: 'subst' | null } {
  let value = '';
  let i = start;
  let wholeSubst = false;
  while (i < text.length) {
    const c = text[i];
    if (isBlank(c) || c === '\n') break;
    if (';|&<>()'.includes(c) && i > start) break;
    if (c === '\\') {
      const next = text[i + 1];
      if (next === undefined) value += c;
      else if (next !== '\n') value += next;
      i += 2;
    } else if (c === "'") {
      const close = text.indexOf("'", i + 1);
      if (close < 0) throw new ShellSyntaxError('unterminated single quote');
      value += text.slice(i + 1, close);
      i = close + 1;
    } else if (c === '$' && text[i + 1] === "'") {
      const [part, end] = readAnsiC(text, i);
      value += part;
      i = end;
    } else if (c === '"') {
      const [part, end] = readDoubleQuoted(text, i);
      value += part;
      i = end;
    } else if ((c === '$' && text[i + 1] === '(') || c === '`') {
      const end = c === '`' ? skipBacktick(text, i) : skipSubstitution(text, i + 1);
      wholeSubst = i === start;
      value += text.slice(i, end);
      i = end;
      if (wholeSubst && (i >= text.length || isBlank(text[i]) || text[i] === '\n' || ';|&<>()'.includes(text[i]))) break;
      wholeSubst = false;
    } else {
      value += c;
      i += 1;
    }
  }
  const end = Math.min(i, text.length);
  return { raw: text.slice(start, end), value, end, whole: wholeSubst ? 'subst' : null };
}

function tokenize(text: string): ShellToken[] {
  const tokens: ShellToken[] = [];
  let wordSinceOperator = false;
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (isBlank(c)) {
      i += 1;
    } else if (c === '#') {
      while (i < text.length && text[i] !== '\n') i += 1;
    } else if (c === '(' || c === ')') {
      // A subshell or group starts a new command, so `(curl x)` names curl.
      tokens.push({ kind: 'operator', value: c, start: i, end: i + 1 });
      wordSinceOperator = false;
      i += 1;
    } else if (c === '\n' || c === ';' || c === '|' || c === '&') {
      const doubled = (c === '|' || c === '&') && text[i + 1] === c;
      const value = c === '\n' ? ';' : doubled ? c + c : c;
      tokens.push({ kind: 'operator', value, start: i, end: i + (doubled ? 2 : 1) });
      wordSinceOperator = false;
      i += doubled ? 2 : 1;
    } else if (c === '>' || c === '<') {
      const extra = text[i + 1] === '>' || text[i + 1] === '&' ? text[i + 1] : '';
      tokens.push({ kind: 'redirect', value: c + extra, start: i, end: i + 1 + extra.length });
      i += 1 + extra.length;
    } else {
      const word = readWord(text, i);
      const kind = word.whole ? 'subst' : NAME_ASSIGN.test(word.raw) && !wordSinceOperator ? 'env_assign' : 'word';
      if (kind === 'word') wordSinceOperator = true;
      tokens.push({ kind, value: kind === 'subst' ? word.raw : word.value, start: i, end: word.end });
      i = word.end;
    }
  }
  return tokens;
}

/** The tokens of a command, or null when its quoting or substitutions do not close. */
export function tokenizeShell(command: string): ShellToken[] | null {
  try {
    return tokenize(command);
  } catch (error) {
    if (error instanceof ShellSyntaxError) return null;
    throw error;
  }
}

interface SegmentDraft {
  words: string[];
  wrappers: number;
  binaryAt: number;
  assignments: string[];
  redirects: ShellRedirect[];
  skipNext: boolean;
  wrapper: string;
}

const newDraft = (): SegmentDraft => ({ words: [], wrappers: 0, binaryAt: -1, assignments: [], redirects: [], skipNext: false, wrapper: '' });

function addWord(draft: SegmentDraft, word: string) {
  draft.words.push(word);
  if (draft.binaryAt >= 0) return;
  const lower = word.toLowerCase();
  if (draft.skipNext) {
    draft.skipNext = false;
    return;
  }
  if (SHELL_KEYWORDS.has(lower)) return;
  if (COMMAND_WRAPPERS.has(lower)) {
    draft.wrapper = lower;
    draft.wrappers += 1;
    return;
  }
  // A wrapper's options, their values, the duration of timeout and the assignments of env are not the program.
  if (draft.wrapper !== '') {
    const valueOptions = WRAPPER_VALUE_OPTIONS[draft.wrapper];
    if (word.startsWith('-') && word.length > 1) {
      draft.skipNext = valueOptions?.has(word) ?? false;
      return;
    }
    if (draft.wrapper === 'timeout' && /^\d+(\.\d+)?[smhd]?$/.test(word)) return;
    if (draft.wrapper === 'env' && NAME_ASSIGN.test(word)) return;
  }
  draft.binaryAt = draft.words.length - 1;
}

function finish(draft: SegmentDraft, operator?: string): CommandSegment | null {
  if (draft.words.length === 0) return null;
  // Wrappers alone run as themselves: `env` prints the environment.
  const at = draft.binaryAt >= 0 ? draft.binaryAt : 0;
  return {
    command: { binary: draft.words[at].toLowerCase(), rawText: draft.words.join(' '), args: draft.words.slice(at + 1) },
    words: draft.words,
    assignments: draft.assignments,
    redirects: draft.redirects,
    ...(operator === undefined ? {} : { operator }),
  };
}

/** The commands of a token list with their words, redirects and the operator after each. */
export function splitCommands(tokens: readonly ShellToken[]): CommandSegment[] {
  const segments: CommandSegment[] = [];
  let draft = newDraft();
  const push = (operator?: string) => {
    const segment = finish(draft, operator);
    if (segment) segments.push(segment);
    else if (operator !== undefined && segments.length > 0 && segments[segments.length - 1].operator === undefined) segments[segments.length - 1].operator = operator;
    draft = newDraft();
  };
  for (let i = 0; i < tokens.length; i += 1) {
    const token = tokens[i];
    if (token.kind === 'operator') {
      push(token.value);
    } else if (token.kind === 'redirect') {
      // `2>` reads as the word 2 touching the operator: it is the descriptor, not an argument.
      const previous = tokens[i - 1];
      let fd: string | undefined;
      if (previous?.kind === 'word' && previous.end === token.start && /^\d+$/.test(previous.value) && draft.words[draft.words.length - 1] === previous.value) {
        fd = draft.words.pop();
        if (draft.binaryAt >= draft.words.length) draft.binaryAt = -1;
      }
      const target = tokens[i + 1];
      const hasTarget = target !== undefined && target.kind !== 'operator' && target.kind !== 'redirect';
      draft.redirects.push({ operator: token.value, ...(fd === undefined ? {} : { fd }), target: hasTarget ? target.value : '' });
      if (hasTarget) i += 1;
    } else if (token.kind === 'subst') {
      push();
      segments.push({ command: { binary: '__SUBST__', rawText: token.value, args: [] }, words: [token.value], assignments: [], redirects: [] });
    } else if (token.kind === 'env_assign') {
      draft.assignments.push(token.value);
    } else {
      addWord(draft, token.value);
    }
  }
  push();
  return segments;
}

export function extractCommands(tokens: readonly ShellToken[]): ExtractedCommand[] {
  return splitCommands(tokens).map((segment) => segment.command);
}

export function extractRedirectTargets(tokens: readonly ShellToken[]): string[] {
  return tokens.flatMap((token, i) => {
    const next = tokens[i + 1];
    return token.kind === 'redirect' && next !== undefined && next.kind !== 'operator' && next.kind !== 'redirect' ? [next.value] : [];
  });
}

export function hasPipeToShell(tokens: readonly ShellToken[]): boolean {
  return tokens.some((token, i) => {
    if (token.kind !== 'operator' || token.value !== '|') return false;
    const next = tokens.slice(i + 1).find((t) => t.kind === 'word' || t.kind === 'operator');
    if (next?.kind !== 'word') return false;
    // `| sudo bash` runs the interpreter as surely as `| bash`.
    const [segment] = splitCommands(tokens.slice(i + 1));
    return SHELL_INTERPRETERS.has(next.value.toLowerCase()) || (segment !== undefined && SHELL_INTERPRETERS.has(segment.command.binary));
  });
}

export function hasCommandSubstitution(tokens: readonly ShellToken[]): boolean {
  return tokens.some((token) => token.kind === 'subst');
}

/** Whether the text has `$(` or a backtick outside single quotes; double quotes do not stop them. */
export function hasUnquotedSubstitution(command: string): boolean {
  let inSingle = false;
  for (let i = 0; i < command.length; i += 1) {
    const c = command[i];
    if (inSingle) {
      if (c === "'") inSingle = false;
    } else if (c === '\\') i += 1;
    else if (c === "'") inSingle = true;
    else if (c === '`' || (c === '$' && command[i + 1] === '(')) return true;
  }
  return false;
}
