import { extractCommands, tokenizeShell, type ExtractedCommand } from './shellTokens';

const NEUTRAL = new Set(['echo', 'printf', 'true', 'false', ':']);
const SILENT = new Set(['mv', 'cp', 'rm', 'mkdir', 'rmdir', 'chmod', 'chown', 'chgrp', 'touch', 'ln', 'cd', 'export', 'unset', 'wait']);
const SEARCH = new Set(['find', 'grep', 'rg', 'ag', 'ack', 'locate', 'which', 'whereis']);
const READ = new Set(['cat', 'head', 'tail', 'less', 'more', 'wc', 'stat', 'file', 'strings', 'jq', 'awk', 'cut', 'sort', 'uniq', 'tr']);
const LIST = new Set(['ls', 'tree', 'du']);
const DESTRUCTIVE = new Set(['rm', 'rmdir', 'unlink', 'chmod', 'chown', 'chgrp', 'mv', 'dd']);
const DESTRUCTIVE_WORDS = /\b(rm|rmdir|unlink|chmod|chown|mv|git\s+push|git\s+commit|npm\s+publish)\b/;

function commandsOf(command: string): ExtractedCommand[] | null {
  const tokens = tokenizeShell(command);
  return tokens === null ? null : extractCommands(tokens);
}

/** Exit codes that are answers rather than failures for the commands that use them so. */
const SOFT_FAILURES: Record<string, string> = {
  grep: 'No matches found',
  rg: 'No matches found',
  find: 'Some directories were inaccessible',
  diff: 'Files differ',
  test: 'Condition is false',
  '[': 'Condition is false',
};

export function interpretCommandResult(command: string, exitCode: number, _stdout = '', _stderr = ''): { isError: boolean; message?: string } {
  const commands = commandsOf(command);
  const base = commands && commands.length > 0 ? commands[commands.length - 1].binary : (command.trim().split(/\s+/)[0] ?? '').toLowerCase();
  if (exitCode === 0) return { isError: false };
  const soft = SOFT_FAILURES[base];
  if (soft !== undefined) return exitCode === 1 ? { isError: false, message: soft } : { isError: true };
  return { isError: true, message: `Command failed with exit code ${exitCode}` };
}

export function isSilentBashCommand(command: string): boolean {
  const commands = commandsOf(command);
  if (!commands || commands.length === 0) return false;
  return commands.every(({ binary }) => NEUTRAL.has(binary) || SILENT.has(binary)) && commands.some(({ binary }) => SILENT.has(binary));
}

export function isSearchOrReadBashCommand(command: string): { isSearch: boolean; isRead: boolean; isList: boolean } {
  const none = { isSearch: false, isRead: false, isList: false };
  const commands = commandsOf(command)?.filter(({ binary }) => !NEUTRAL.has(binary));
  if (!commands || commands.length === 0) return none;
  if (!commands.every(({ binary }) => SEARCH.has(binary) || READ.has(binary) || LIST.has(binary))) return none;
  return {
    isSearch: commands.some(({ binary }) => SEARCH.has(binary)),
    isRead: commands.some(({ binary }) => READ.has(binary)),
    isList: commands.some(({ binary }) => LIST.has(binary)),
  };
}

export function isDestructiveBashCommand(command: string): boolean {
  const commands = commandsOf(command);
  if (commands === null) return DESTRUCTIVE_WORDS.test(command);
  return commands.some(
    ({ binary, args }) =>
      DESTRUCTIVE.has(binary) ||
      (binary === 'git' && args.some((arg) => ['push', 'commit', 'reset', 'clean'].includes(arg))) ||
      (binary === 'npm' && args.includes('publish')),
  );
}

/** The word search the permission engine asks on: it needs no tokens, so it also sees through broken quoting. */
export function hasDestructiveWord(command: string): boolean {
  return DESTRUCTIVE_WORDS.test(command);
}

const optionGroup = (flags: string) => `-[A-Za-z]*[${flags}][A-Za-z]*`;
const WARNINGS: Array<[RegExp | ((segment: string) => boolean), string]> = [
  [/\bgit\s+reset\s+(.*\s)?--hard\b/, 'Note: may discard uncommitted changes'],
  [/\bgit\s+push\b.*(\s--force(-with-lease)?\b|\s-f\b)/, 'Note: may overwrite remote history'],
  [
    (segment) =>
      /\bgit\s+clean\b/.test(segment) &&
      new RegExp(`\\s${optionGroup('f')}`).test(segment) &&
      !new RegExp(`\\s${optionGroup('n')}`).test(segment) &&
      !/\s--dry-run\b/.test(segment),
    'Note: may permanently delete untracked files',
  ],
  [/\bgit\s+checkout\s+(--\s+)?\.\s*$/, 'Note: may discard all working tree changes'],
  [/\bgit\s+restore\s+(--\s+)?\.(\s|$)/, 'Note: may discard all working tree changes'],
  [/\bgit\s+stash\s+(drop|clear)\b/, 'Note: may permanently remove stashed changes'],
  [/\bgit\s+branch\s+(.*\s)?(-D\b|--delete\s+--force\b|--force\s+--delete\b)/, 'Note: may force-delete a branch'],
  [/\bgit\s+(commit|push|merge)\b.*\s--no-verify\b/, 'Note: may skip safety hooks'],
  [/\bgit\s+commit\b.*\s--amend\b/, 'Note: may rewrite the last commit'],
  [(segment) => /^\s*rm\s/.test(segment) && segment.split(/\s+/).some((word) => /^-[A-Za-z]*$/.test(word) && /[rR]/.test(word) && word.includes('f')), 'Note: may recursively force-remove files'],
  [new RegExp(`\\brm\\s+(.*\\s)?${optionGroup('rR')}`), 'Note: may recursively remove files'],
  [new RegExp(`\\brm\\s+(.*\\s)?${optionGroup('f')}`), 'Note: may force-remove files'],
  [/\b(DROP|TRUNCATE)\s+(TABLE|DATABASE|SCHEMA)\b/i, 'Note: may drop or truncate database objects'],
  [/\bDELETE\s+FROM\s+[\w.`"]+\s*($|;|'|"|\n)/i, 'Note: may delete all rows from a database table'],
  [/\bkubectl\s+delete\b/, 'Note: may delete Kubernetes resources'],
  [/\bterraform\s+destroy\b/, 'Note: may destroy Terraform infrastructure'],
];

/** The warning an approval card shows for a command that may lose work, if any. */
export function getDestructiveCommandWarning(command: string): string | undefined {
  const segments = command.split(/&&|\|\||[;|&\n]/);
  for (const [pattern, warning] of WARNINGS) {
    const matches = typeof pattern === 'function' ? pattern : (segment: string) => pattern.test(segment);
    if (segments.some(matches)) return warning;
  }
  return undefined;
}

export function detectBlockedSleepPattern(command: string): string | undefined {
  const trimmed = command.trim();
  const cut = trimmed.search(/[;&|\n]/);
  const segment = cut < 0 ? trimmed : trimmed.slice(0, cut);
  const match = /^sleep\s+(\d+)\s*$/.exec(segment.trim());
  if (!match) return undefined;
  const seconds = Number(match[1]);
  if (seconds < 2) return undefined;
  const rest = cut < 0 ? '' : trimmed.slice(cut).trim();
  return rest === '' ? `standalone sleep ${seconds}` : `sleep ${seconds} followed by: ${rest}`;
}

export function parseSingleDeletedFilePath(command: string): string | undefined {
  const match = /^rm(?:\s+-[A-Za-z]+)*\s+(?:'([^']+)'|"([^"]+)"|(\/[^\s'"\\;|&<>$`]+))$/.exec(command.trim());
  return match ? (match[1] ?? match[2] ?? match[3]) : undefined;
}

export function isRemoveCommand(command: string): boolean {
  const trimmed = command.trim();
  return /^(rm|rmdir|unlink)(\s|$)/.test(trimmed) || /\bfind\b.*\s-delete(\s|$)/.test(trimmed);
}
