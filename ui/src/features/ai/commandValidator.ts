import { extractCommands, extractRedirectTargets, hasCommandSubstitution, hasPipeToShell, hasUnquotedSubstitution, splitCommands, tokenizeShell } from './shellTokens';

export const BANNED_BINARIES = new Set([
  'curl', 'curlie', 'wget', 'axel', 'aria2c', 'nc', 'netcat', 'ncat', 'telnet', 'socat', 'lynx', 'w3m', 'links', 'elinks', 'httpie', 'xh', 'http-prompt', 'http',
  'chrome', 'firefox', 'safari', 'open', 'xdg-open', 'alias', 'ssh', 'scp', 'sftp', 'rsync', 'dd', 'zmodload', 'emulate', 'sysopen', 'sysread', 'syswrite', 'sysseek',
  'zpty', 'ztcp', 'zsocket',
]);
const EVAL_BUILTINS = new Set(['eval', 'source', '.', 'exec', 'trap', 'enable', 'builtin', 'hash']);
const INLINE_CODE_RUNNERS = new Set(['python', 'python3', 'perl', 'ruby', 'node']);
const INLINE_CODE_FLAGS = new Set(['-c', '-e', '--eval']);
export const PROTECTED_REDIRECT_TARGETS = ['/etc/', '~/.bashrc', '~/.zshrc', '~/.profile', '~/.bash_profile', '~/.ssh/', '/root/', '/usr/local/bin/'];

const SUBSTITUTION_REASON = 'Command blocked: contains command substitution ($() or backticks). Simplify the command or break it into separate calls.';

const hasControlCharacter = (command: string) => /[\x00-\x08\x0b-\x1f\x7f]/.test(command);
const hasInvisibleBlank = (command: string) => /[\u00a0\u1680\u2000-\u200b\u2028\u2029\u202f\u205f\u3000\ufeff]/.test(command);

const isProtectedRedirect = (target: string) => PROTECTED_REDIRECT_TARGETS.some((prefix) => target.startsWith(prefix) || (prefix.endsWith('/') && target === prefix.slice(0, -1)));

/** Why the command must not run at all, or undefined when nothing forbids it. */
export function validateBashCommand(command: string): string | undefined {
  const trimmed = command.trim();
  if (trimmed === '') return undefined;
  if (hasControlCharacter(trimmed)) return 'Command blocked: contains control characters.';
  if (hasInvisibleBlank(trimmed)) return 'Command blocked: contains invisible Unicode whitespace characters.';
  if (hasUnquotedSubstitution(trimmed)) return SUBSTITUTION_REASON;
  const tokens = tokenizeShell(trimmed);
  if (tokens === null) return 'Command blocked: failed to tokenize (malformed shell syntax).';
  if (hasCommandSubstitution(tokens)) return SUBSTITUTION_REASON;
  if (hasPipeToShell(tokens)) return 'Command blocked: pipes to a shell interpreter. This is a common injection vector.';
  if (/^exec(\s|$)/.test(trimmed)) return "Command 'exec' is not allowed: it can execute arbitrary code, bypassing security checks.";
  const segments = splitCommands(tokens);
  for (const { command: extracted, words } of segments) {
    // A banned or eval-like name also counts when it stands behind a wrapper, as in `sudo eval x`.
    const names = [extracted.binary, ...words.slice(0, words.length - extracted.args.length).map((word) => word.toLowerCase())];
    const banned = names.find((name) => BANNED_BINARIES.has(name));
    if (banned) return `Command '${banned}' is not allowed for security reasons. Use the web_search or fetch_url tools instead for HTTP requests.`;
    const evalLike = names.find((name) => EVAL_BUILTINS.has(name));
    if (evalLike) return `Command '${evalLike}' is not allowed: it can execute arbitrary code, bypassing security checks.`;
  }
  for (const { binary, args } of extractCommands(tokens)) {
    if (INLINE_CODE_RUNNERS.has(binary) && args.some((arg) => INLINE_CODE_FLAGS.has(arg))) {
      return `Command '${binary} ${args[0]}' is not allowed: inline code execution bypasses security checks.`;
    }
  }
  const protectedTarget = extractRedirectTargets(tokens).find(isProtectedRedirect);
  if (protectedTarget !== undefined) return `Command blocked: redirects to protected path '${protectedTarget}'.`;
  return undefined;
}
