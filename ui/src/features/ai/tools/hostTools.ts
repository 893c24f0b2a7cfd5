// The tools that work on the connected host: commands, files and the terminal.
import { z } from 'zod';
import { MODEL_TIMEOUT_MAX_MS } from '../turn/toolTimeouts';
import { buildTool, invalid, VALID, type ValidationResult } from './toolContract';
import { criticalSystemPath } from './pathRules';

const path = (description: string) => z.string().describe(description);
const emptyPath = (value: string): ValidationResult => (value.trim() === '' ? invalid('Path must not be empty.') : VALID);
const positiveInteger = (value: unknown) => value === undefined || (Number.isInteger(value) && (value as number) >= 1);
const readOnly = () => true;

export const runCommandTool = buildTool({
  name: 'run_command',
  aliases: ['Bash'],
  mutative: true,
  description:
    'Run a shell command on the connected host and return its output. Use it for system work (builds, tests, services, packages), not for reading or searching files, which have their own tools. Network download tools are refused. Chain steps with && or ; and quote paths that hold blanks.',
  inputSchema: z.object({
    command: z.string().describe('The command to run.'),
    timeout: z.union([z.number(), z.string().transform(Number)]).optional().describe('Time-out in milliseconds (1000 to 600000).'),
    description: z.string().optional().describe('What the command does, in active voice, in a few words.'),
    run_in_background: z.boolean().optional().describe('Start the command in the background and answer with its process id.'),
    dangerouslyDisableSandbox: z.boolean().optional().describe('Accepted and ignored.'),
  }),
  validateInput(input) {
    const command = String(input.command);
    if (command.trim() === '') return invalid('Command must not be empty.');
    if (command.includes('\0')) return invalid('Command must not contain null bytes.');
    if (input.timeout !== undefined) {
      const timeout = Number(input.timeout);
      if (!Number.isFinite(timeout) || timeout > MODEL_TIMEOUT_MAX_MS) return invalid('Timeout must be between 1000 and 600000ms.');
    }
    return VALID;
  },
});

export const removeFileTool = buildTool({
  name: 'remove_file',
  mutative: true,
  description: 'Remove a file, or a folder with recursive set, on the connected host. System folders are refused.',
  inputSchema: z.object({
    file_path: path('Absolute path of the file or folder to remove.'),
    recursive: z.boolean().optional().describe('Remove a folder and everything in it (default false).'),
  }),
  validateInput(input) {
    const filePath = String(input.file_path);
    if (filePath.trim() === '') return invalid('Path must not be empty.');
    const critical = criticalSystemPath(filePath);
    return critical === null ? VALID : invalid(`Cannot remove critical system path: ${critical}`);
  },
});

export const readFileTool = buildTool({
  name: 'read_file',
  aliases: ['Read'],
  idempotent: true,
  isReadOnly: readOnly,
  description: 'Read a text file on the connected host, with line numbers. Prefer it to cat, head or tail. Large files are read in pieces with offset and limit.',
  inputSchema: z.object({
    file_path: path('Absolute path of the file.'),
    offset: z.number().optional().describe('First line to read, counting from 1.'),
    limit: z.number().optional().describe('Number of lines to read (default 2000).'),
  }),
  validateInput(input) {
    const empty = emptyPath(String(input.file_path));
    if (!empty.result) return empty;
    if (!positiveInteger(input.offset)) return invalid('Offset must be a positive integer (1-based).');
    if (!positiveInteger(input.limit)) return invalid('Limit must be a positive integer.');
    return VALID;
  },
});

export const writeFileTool = buildTool({
  name: 'write_file',
  aliases: ['Write'],
  mutative: true,
  description: 'Write a whole file on the connected host, replacing what it held. Read an existing file first; prefer str_replace for changes to part of a file.',
  inputSchema: z.object({
    file_path: path('Absolute path of the file.'),
    content: z.string().describe('The whole new content of the file.'),
  }),
  validateInput(input) {
    const empty = emptyPath(String(input.file_path));
    if (!empty.result) return empty;
    return typeof input.content === 'string' ? VALID : invalid('Content must be a string.');
  },
});

export const strReplaceTool = buildTool({
  name: 'str_replace',
  aliases: ['Edit'],
  mutative: true,
  description: 'Replace an exact piece of text in a file on the connected host. old_string must match the file exactly, including blanks; it must be unique unless replace_all is set.',
  inputSchema: z.object({
    file_path: path('Absolute path of the file.'),
    old_string: z.string().describe('The exact text to replace.'),
    new_string: z.string().describe('The text that replaces it.'),
    replace_all: z.boolean().optional().describe('Replace every occurrence (default: one).'),
  }),
  validateInput(input) {
    const empty = emptyPath(String(input.file_path));
    if (!empty.result) return empty;
    if (String(input.old_string) === '') return invalid('old_string must not be empty.');
    return typeof input.new_string === 'string' ? VALID : invalid('new_string must be a string.');
  },
});

export const listDirectoryTool = buildTool({
  name: 'list_directory',
  idempotent: true,
  isReadOnly: readOnly,
  description: 'List a folder on the connected host with sizes, owners and permissions.',
  inputSchema: z.object({ path: path('Absolute path of the folder.') }),
  validateInput: (input) => emptyPath(String(input.path)),
});

export const readTerminalScreenTool = buildTool({
  name: 'read_terminal_screen',
  idempotent: true,
  isReadOnly: readOnly,
  description: 'Read what the terminal of the session shows now.',
  inputSchema: z.object({
    include_scrollback: z.boolean().optional().describe('Also read up to 200 lines of history above the screen (default false).'),
  }),
});

const pattern = (description: string) => z.string().describe(description);
const emptyPattern = (value: unknown): ValidationResult => (String(value).trim() === '' ? invalid('Pattern must not be empty.') : VALID);

export const globFilesTool = buildTool({
  name: 'glob_files',
  aliases: ['Glob'],
  idempotent: true,
  isReadOnly: readOnly,
  description: 'Find files by name pattern on the connected host, newest first. Prefer it to find or ls.',
  inputSchema: z.object({
    pattern: pattern('Glob pattern: * within one path segment, ** across segments.'),
    path: z.string().optional().describe('Folder to search (default: the working folder).'),
  }),
  validateInput: (input) => emptyPattern(input.pattern),
});

const contextLines = (description: string) => z.number().optional().describe(description);

export const grepFilesTool = buildTool({
  name: 'grep_files',
  aliases: ['Grep'],
  idempotent: true,
  isReadOnly: readOnly,
  description: 'Search file contents by regular expression on the connected host. Prefer it to grep or rg through run_command.',
  inputSchema: z.object({
    pattern: pattern('Regular expression to search for.'),
    path: z.string().optional().describe('Folder or file to search (default: the working folder).'),
    glob: z.string().optional().describe('Only files matching this glob.'),
    include: z.string().optional().describe('Same as glob; glob wins.'),
    case_insensitive: z.boolean().optional().describe('Ignore case.'),
    head_limit: z.number().optional().describe('Most results to answer (default 250).'),
    offset: z.number().optional().describe('Results to skip first (default 0).'),
    output_mode: z.enum(['content', 'files_with_matches', 'count']).optional().describe('What to answer (default files_with_matches).'),
    '-A': contextLines('Lines after each match (content mode).'),
    '-B': contextLines('Lines before each match (content mode).'),
    '-C': contextLines('Lines around each match (content mode); wins over context, -A and -B.'),
    context: contextLines('Lines around each match (content mode); wins over -A and -B.'),
    '-n': z.boolean().optional().describe('Show line numbers in content mode (default true).'),
    type: z.string().optional().describe('File type filter, such as js or py.'),
    multiline: z.boolean().optional().describe('Let patterns span lines (default false).'),
  }),
  validateInput: (input) => emptyPattern(input.pattern),
});

export const spawnAgentTool = buildTool({
  name: 'spawn_agent',
  aliases: ['Agent'],
  isConcurrencySafe: () => false,
  description: 'Hand a self-contained task, such as broad research across many files, to a sub-agent and answer with its report.',
  inputSchema: z.object({
    description: z.string().describe('The task in 3 to 5 words.'),
    prompt: z.string().describe('The whole task for the sub-agent.'),
    subagent_type: z.string().optional().describe('Kind of sub-agent.'),
    model: z.enum(['sonnet', 'opus', 'haiku']).optional().describe('Model family for the sub-agent.'),
    run_in_background: z.boolean().optional().describe('Answer at once; the report follows.'),
    name: z.string().optional().describe('Name of the sub-agent.'),
    team_name: z.string().optional().describe('Team the sub-agent belongs to.'),
    mode: z.enum(['default', 'accept_edits', 'bypass_permissions']).optional().describe('Permission mode of the sub-agent.'),
    isolation: z.enum(['worktree']).optional().describe('Run the sub-agent in its own worktree.'),
    cwd: z.string().optional().describe('Working folder of the sub-agent.'),
  }),
  validateInput: (input) => (String(input.prompt).trim() === '' ? invalid('Prompt must not be empty.') : VALID),
});
