// One way to ask "does this command line fall under that pattern?", over the commands the tokenizer
// extracts. A rule that lets a command run unasked must cover every command of the line; a rule that
// stops one needs to catch a single command anywhere in it.
import { hasUnquotedSubstitution, splitCommands, tokenizeShell, type CommandSegment, type ShellToken } from './shellTokens';

const INLINE_SHELLS = new Set(['bash', 'sh', 'zsh', 'fish', 'ksh', 'dash', 'csh', 'tcsh']);

function segmentsOf(command: string): CommandSegment[] | null {
  const tokens = tokenizeShell(command.trim());
  return tokens === null ? null : splitCommands(tokens);
}

const patternWords = (pattern: string): string[] | null => {
  const tokens = tokenizeShell(pattern.trim());
  return tokens === null || tokens.some((token) => token.kind !== 'word') ? null : tokens.map((token) => token.value);
};

const startsWithWords = (words: readonly string[], prefix: readonly string[]) =>
  prefix.length > 0 && prefix.length <= words.length && prefix.every((word, i) => (i === 0 ? word.toLowerCase() === words[i].toLowerCase() : word === words[i]));

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** The program and its arguments, wrappers and their options left out. */
const programWords = (segment: CommandSegment) => [segment.command.binary, ...segment.command.args];

/** The text that `sh -c '<text>'` runs, when the segment is such a call. */
function inlineScript(segment: CommandSegment): string | undefined {
  if (!INLINE_SHELLS.has(segment.command.binary)) return undefined;
  const at = segment.command.args.findIndex((arg) => /^-[a-z]*c[a-z]*$/.test(arg));
  return at < 0 ? undefined : segment.command.args[at + 1];
}

/**
 * A denied pattern catches the whole text or any one command in it, behind wrappers, inside `sh -c`,
 * and by a whole-word search when the text cannot be read.
 */
export function deniedPatternMatches(command: string, pattern: string, depth = 0): boolean {
  const trimmed = command.trim();
  const wanted = pattern.trim();
  if (wanted === '') return false;
  if (trimmed === wanted || trimmed.startsWith(`${wanted} `)) return true;
  const segments = segmentsOf(trimmed);
  const words = patternWords(wanted);
  if (segments === null || words === null) return new RegExp(`(^|[^\\w-])${escapeRegExp(wanted)}($|[^\\w-])`).test(trimmed);
  return segments.some((segment) => {
    if (startsWithWords(programWords(segment), words) || startsWithWords(segment.words, words)) return true;
    const script = inlineScript(segment);
    return script !== undefined && depth < 3 && deniedPatternMatches(script, wanted, depth + 1);
  });
}

function tokensBeyond(command: string, pattern: string): ShellToken[] | null {
  const tokens = tokenizeShell(command.trim());
  const own = tokenizeShell(pattern.trim());
  if (tokens === null || own === null || own.length === 0 || own.length > tokens.length) return null;
  const same = own.every((token, i) => token.kind === tokens[i].kind && (i === 0 ? token.value.toLowerCase() === tokens[i].value.toLowerCase() : token.value === tokens[i].value));
  return same ? tokens.slice(own.length) : null;
}

/**
 * An allowed pattern lets a command run when the command is the pattern followed by plain words only:
 * `npm test` allows `npm test -- x`, never `npm test && bash -c x`.
 */
export function allowedPatternMatches(command: string, pattern: string): boolean {
  if (pattern.trim() === '' || hasUnquotedSubstitution(command)) return false;
  const rest = tokensBeyond(command, pattern);
  return rest !== null && rest.every((token) => token.kind === 'word');
}

/** Each trimmed non-empty prefix, matched as written: the text equals it without its trailing blank or starts with it. */
export const PROJECT_LIFECYCLE_PREFIXES = [
  'mkdir', 'touch ', 'chmod +x', 'npm install', 'npm ci', 'npm run', 'npm test', 'npm start', 'npm build', 'npm init', 'npx ', 'yarn install', 'yarn run ',
  'yarn add ', 'yarn remove ', 'yarn dev', 'yarn build', 'yarn test', 'yarn ', 'pnpm install', 'pnpm run ', 'pnpm add ', 'pnpm dev', 'pnpm build', 'pnpm test',
  'pip install', 'pip3 install', 'python -m pip install', 'python -m venv', 'poetry install', 'poetry run ', 'cargo build', 'cargo run', 'cargo test', 'cargo add',
  'go mod', 'go build', 'go run', 'go test', 'go get', 'bundle install', 'composer install', 'mvn ', 'gradle ',
];

/** A project-lifecycle command counts only as one whole command with no operator, redirect or substitution. */
export function isProjectLifecycleCommand(command: string): boolean {
  const trimmed = command.trim();
  const segments = segmentsOf(trimmed);
  if (segments === null || segments.length !== 1 || hasUnquotedSubstitution(trimmed)) return false;
  const [segment] = segments;
  if (segment.operator !== undefined || segment.redirects.length > 0 || segment.assignments.length > 0) return false;
  return PROJECT_LIFECYCLE_PREFIXES.some((prefix) => trimmed === prefix.trimEnd() || trimmed.startsWith(prefix));
}
