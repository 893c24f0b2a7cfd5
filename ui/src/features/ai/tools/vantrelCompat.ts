// The alias layer: another coding agent's tool names and argument shapes mapped onto our
// canonical tools, and the display names of tool cards.
import { shellQuoteSingle } from '../../../lib/shellWords';

type Input = Record<string, unknown>;

export const POWERSHELL_MISSING_MARKER = '__VANTREL_POWERSHELL_MISSING__';
export const POWERSHELL_MISSING_TEXT = 'Error: PowerShell is not installed on the target system.';

const firstText = (...values: unknown[]) => values.find((value) => typeof value === 'string' && value !== '') as string | undefined;
const pick = (input: Input, keys: readonly string[]): Input =>
  Object.fromEntries(keys.filter((key) => input[key] !== undefined).map((key) => [key, input[key]]));
const withFilePath = (input: Input, keys: readonly string[]): Input => {
  const filePath = input.file_path ?? input.path;
  return { ...(filePath === undefined ? {} : { file_path: filePath }), ...pick(input, keys) };
};

/** The script runs under pwsh, else powershell; single-quoted, so the shell expands nothing in it. */
export function powerShellWrapper(input: Input): string {
  const script = (firstText(input.command, input.script, input.code) ?? '').trim();
  if (script === '') return '';
  const quoted = shellQuoteSingle(script);
  return (
    `if command -v pwsh >/dev/null 2>&1; then pwsh -NoLogo -NoProfile -Command ${quoted}; ` +
    `elif command -v powershell >/dev/null 2>&1; then powershell -NoLogo -NoProfile -Command ${quoted}; ` +
    `else echo ${POWERSHELL_MISSING_MARKER}; exit 127; fi`
  );
}

function sendMessageInput(input: Input): Input {
  return {
    description: firstText(input.description, input.to, input.name) ?? 'Follow-up task',
    prompt: firstText(input.message, input.prompt, input.content) ?? '',
    ...(firstText(input.to, input.name) === undefined ? {} : { name: firstText(input.to, input.name) }),
    ...pick(input, ['run_in_background', 'model', 'mode', 'cwd']),
  };
}

const MAPPINGS: Readonly<Record<string, (input: Input) => { name: string; input: Input }>> = {
  Bash: (input) => ({ name: 'run_command', input }),
  Read: (input) => ({ name: 'read_file', input: withFilePath(input, ['offset', 'limit']) }),
  Write: (input) => ({ name: 'write_file', input: withFilePath(input, ['content']) }),
  Edit: (input) => ({ name: 'str_replace', input: withFilePath(input, ['old_string', 'new_string', 'replace_all']) }),
  Glob: (input) => ({ name: 'glob_files', input: pick(input, ['pattern', 'path']) }),
  Grep: (input) => {
    const include = input.file_pattern ?? input.include;
    return { name: 'grep_files', input: { ...pick(input, ['pattern', 'path', 'case_insensitive']), ...(include === undefined ? {} : { include }) } };
  },
  WebSearch: (input) => ({ name: 'web_search', input: pick(input, ['query']) }),
  WebFetch: (input) => ({ name: 'fetch_url', input: pick(input, ['url', 'prompt']) }),
  AskUserQuestion: (input) => ({ name: 'ask_question', input }),
  PowerShell: (input) => ({
    name: 'run_command',
    input: {
      command: powerShellWrapper(input),
      ...pick(input, ['timeout', 'run_in_background']),
      description: firstText(input.description) ?? 'Run PowerShell command',
    },
  }),
  SendMessage: (input) => ({ name: 'spawn_agent', input: sendMessageInput(input) }),
  Agent: (input) => ({ name: 'spawn_agent', input: { ...input, prompt: firstText(input.prompt, input.task) ?? '' } }),
  Task: (input) => ({ name: 'spawn_agent', input: { ...input, prompt: firstText(input.prompt, input.task) ?? '' } }),
  MCP: (input) => ({ name: 'mcp_call', input: pick(input, ['server', 'tool', 'arguments']) }),
  KillShell: (input) => ({ name: 'TaskStop', input }),
};

export function normalizeClaudeToolInput(name: string, input: Input): { name: string; input: Input } {
  const mapping = Object.hasOwn(MAPPINGS, name) ? MAPPINGS[name] : undefined;
  return mapping ? mapping(input) : { name, input };
}

const DISPLAY_NAMES: Readonly<Record<string, string>> = {
  run_command: 'Bash',
  read_file: 'Read',
  write_file: 'Write',
  str_replace: 'Edit',
  glob_files: 'Glob',
  grep_files: 'Grep',
  web_search: 'WebSearch',
  fetch_url: 'WebFetch',
  ask_question: 'AskUserQuestion',
  spawn_agent: 'Agent',
  mcp_call: 'MCP',
};

export const toClaudePrimaryToolName = (name: string): string => (Object.hasOwn(DISPLAY_NAMES, name) ? DISPLAY_NAMES[name] : name);

const SILENT = new Set(['TodoWrite', 'update_todo', 'remember_session_note', 'think']);
export const isClaudeSilentTool = (name: string): boolean => SILENT.has(name);

const FILE_VERBS: Readonly<Record<string, string>> = {
  Read: 'Read', read_file: 'Read', Write: 'Write', write_file: 'Write', Edit: 'Edit', str_replace: 'Edit',
};
const FIELD_VERBS: Readonly<Record<string, [string, string]>> = {
  Glob: ['Glob', 'pattern'], glob_files: ['Glob', 'pattern'], Grep: ['Grep', 'pattern'], grep_files: ['Grep', 'pattern'],
  WebSearch: ['WebSearch', 'query'], web_search: ['WebSearch', 'query'], WebFetch: ['WebFetch', 'url'], fetch_url: ['WebFetch', 'url'],
};
const asText = (value: unknown) => (typeof value === 'string' ? value : value === undefined ? '' : String(value));

/** The text a tool card shows for a call. */
export function displayCommandForClaudeTool(name: string, input: Input): string {
  if (name === 'Bash' || name === 'run_command') return asText(input.command).trim();
  if (Object.hasOwn(FILE_VERBS, name)) return `${FILE_VERBS[name]} ${asText(input.file_path ?? input.path)}`.trim();
  if (Object.hasOwn(FIELD_VERBS, name)) {
    const [verb, field] = FIELD_VERBS[name];
    return `${verb} ${asText(input[field])}`.trim();
  }
  if (name === 'Agent' || name === 'spawn_agent') return `Agent ${asText(input.prompt ?? input.task).slice(0, 80)}`.trim();
  return `${name} ${JSON.stringify(input).slice(0, 200)}`.trim();
}
