// The tools that work beside the host: the web, notes, questions, planning, tasks and MCP.
import { z } from 'zod';
import { SLEEP_MAX_SEC, SLEEP_MIN_SEC } from '../turn/toolTimeouts';
import { buildTool, invalid, VALID, type ValidationResult } from './toolContract';
import { isPrivateHost } from './pathRules';

const readOnly = () => true;
const required = (value: unknown, message: string): ValidationResult => (String(value ?? '').trim() === '' ? invalid(message) : VALID);
const nonEmpty = (value: unknown) => Array.isArray(value) && value.length > 0;
const map = () => z.record(z.string(), z.unknown());

export const webSearchTool = buildTool({
  name: 'web_search',
  aliases: ['WebSearch'],
  idempotent: true,
  isReadOnly: readOnly,
  description: 'Search the web and answer with the results. Use it to discover pages; read one with fetch_url.',
  inputSchema: z.object({
    query: z.string().min(2).describe('What to search for.'),
    allowed_domains: z.array(z.string()).optional().describe('Only results from these domains.'),
    blocked_domains: z.array(z.string()).optional().describe('No results from these domains.'),
  }),
  validateInput(input) {
    if (String(input.query).trim() === '') return invalid('Error: Missing query');
    if (nonEmpty(input.allowed_domains) && nonEmpty(input.blocked_domains)) {
      return invalid('Error: Cannot specify both allowed_domains and blocked_domains in the same request');
    }
    return VALID;
  },
});

export const fetchUrlTool = buildTool({
  name: 'fetch_url',
  aliases: ['WebFetch'],
  idempotent: true,
  isReadOnly: readOnly,
  description: 'Fetch a public web page and extract what the prompt asks for. Only public http and https addresses are reached.',
  inputSchema: z.object({
    url: z.url().describe('Address of the page (http or https).'),
    prompt: z.string().describe('What to extract from the page.'),
  }),
  validateInput(input) {
    const url = String(input.url).trim();
    if (url === '') return invalid('URL must not be empty.');
    if (!/^https?:\/\//i.test(url)) return invalid('URL must start with http:// or https://.');
    let hostname: string;
    try {
      hostname = new URL(url).hostname;
    } catch {
      return invalid('Error: Invalid URL format.');
    }
    return isPrivateHost(hostname) ? invalid(`Fetching private/localhost URLs is not allowed: ${hostname}`) : VALID;
  },
});

export const readAgentsFileTool = buildTool({
  name: 'read_agents_file',
  idempotent: true,
  isReadOnly: readOnly,
  description: "Read the project's agent instructions file of the working folder.",
  inputSchema: z.object({}),
});

export const getLinterErrorsTool = buildTool({
  name: 'get_linter_errors',
  idempotent: true,
  isReadOnly: readOnly,
  description: "Run the project's linter and answer with its findings. Use it after edits.",
  inputSchema: z.object({}),
});

export const rememberSessionNoteTool = buildTool({
  name: 'remember_session_note',
  isReadOnly: readOnly,
  description: 'Keep a stable fact about this host or project for the rest of the conversation and for later sessions.',
  inputSchema: z.object({ note: z.string().describe('The fact to keep; the first 500 characters are stored.') }),
  validateInput: (input) => required(input.note, 'Note must not be empty.'),
});

const questionOption = z.union([
  z.string(),
  z.object({ label: z.string(), description: z.string().optional(), preview: z.string().optional() }),
]);

export const askQuestionTool = buildTool({
  name: 'ask_question',
  aliases: ['AskUserQuestion'],
  isReadOnly: readOnly,
  description: 'Ask the user a question and wait for the answer, when a choice is theirs or a denial is unclear.',
  inputSchema: z.object({
    question: z.string().optional().describe('The question.'),
    header: z.string().optional().describe('A short heading above the question.'),
    options: z.array(questionOption).optional().describe('Answers to choose from.'),
    multiSelect: z.boolean().optional().describe('Allow more than one option.'),
    questions: z
      .array(
        z.object({
          question: z.string(),
          header: z.string().optional(),
          options: z.array(questionOption).optional(),
          multiSelect: z.boolean().optional(),
        }),
      )
      .optional()
      .describe('Several questions, asked one after another.'),
    answers: z.record(z.string(), z.string()).optional().describe('Answers already given, by question.'),
    annotations: z
      .record(z.string(), z.object({ preview: z.string().optional(), notes: z.string().optional() }))
      .optional()
      .describe('Notes on answers, by question.'),
  }),
  validateInput(input) {
    if (nonEmpty(input.questions)) return VALID;
    return required(input.question, 'Question must not be empty.');
  },
});

export const thinkTool = buildTool({
  name: 'think',
  idempotent: true,
  isReadOnly: readOnly,
  description: 'Think a step through before acting; nothing runs.',
  inputSchema: z.object({ thought: z.string().describe('The reasoning.') }),
  validateInput: (input) => required(input.thought, 'Thought must not be empty.'),
});

export const todoWriteTool = buildTool({
  name: 'TodoWrite',
  isConcurrencySafe: () => false,
  description: 'Replace the whole todo checklist of the task. Keep exactly one item in progress and mark items completed as soon as they are done.',
  inputSchema: z.object({
    todos: z
      .array(
        z.object({
          content: z.string().describe('The step, in the imperative.'),
          status: z.enum(['pending', 'in_progress', 'completed']),
          activeForm: z.string().min(1).describe('The step, in the present continuous.'),
        }),
      )
      .describe('The whole checklist.'),
  }),
});

export const mcpCallTool = buildTool({
  name: 'mcp_call',
  aliases: ['MCP'],
  description: 'Call a tool of a configured MCP server.',
  inputSchema: z.object({
    server: z.string().describe('Name of the configured server.'),
    tool: z.string().describe('Name of the tool on that server.'),
    arguments: map().optional().describe("The tool's arguments."),
  }),
  validateInput(input) {
    const server = required(input.server, 'Server name is required.');
    return server.result ? required(input.tool, 'Tool name is required.') : server;
  },
});

export const sleepTool = buildTool({
  name: 'Sleep',
  isReadOnly: readOnly,
  description: 'Wait a number of seconds (1 to 30), for instance for a service to start.',
  inputSchema: z.object({ seconds: z.number().describe('Seconds to wait, 1 to 30.') }),
  validateInput(input) {
    const seconds = Number(input.seconds);
    return Number.isFinite(seconds) && seconds >= SLEEP_MIN_SEC && seconds <= SLEEP_MAX_SEC ? VALID : invalid('Seconds must be between 1 and 30.');
  },
});

export const toolSearchTool = buildTool({
  name: 'ToolSearch',
  idempotent: true,
  isReadOnly: readOnly,
  description: 'Search the names of the available tools.',
  inputSchema: z.object({
    query: z.string().describe('Words to look for, or select:<name>.'),
    max_results: z.number().optional().describe('Most names to answer (default 5).'),
  }),
  validateInput: (input) => required(input.query, 'Query is required.'),
});

const taskId = () => z.string().describe('Id of the task.');

export const taskCreateTool = buildTool({
  name: 'TaskCreate',
  description: 'Create a task in the task list of the conversation.',
  inputSchema: z.object({
    subject: z.string().describe('Short title of the task.'),
    description: z.string().optional().describe('What the task is.'),
    activeForm: z.string().optional().describe('The task in the present continuous.'),
    metadata: map().optional().describe('Free data kept with the task.'),
    planStepId: z.string().optional().describe('The plan step the task belongs to.'),
  }),
  validateInput: (input) => required(input.subject, 'Subject is required.'),
});

export const taskGetTool = buildTool({
  name: 'TaskGet',
  idempotent: true,
  description: 'Read one task.',
  inputSchema: z.object({ taskId: taskId() }),
});

export const taskListTool = buildTool({
  name: 'TaskList',
  idempotent: true,
  description: 'List the tasks of the conversation.',
  inputSchema: z.object({}),
});

export const taskUpdateTool = buildTool({
  name: 'TaskUpdate',
  description: 'Change a task: its fields, its status or what it blocks.',
  inputSchema: z.object({
    taskId: taskId(),
    subject: z.string().optional().describe('New title.'),
    description: z.string().optional().describe('New description.'),
    activeForm: z.string().optional().describe('New present-continuous form.'),
    status: z
      .string()
      .optional()
      .describe('pending, in_progress, completed, blocked, stopped, cancelled, failed or deleted.'),
    addBlocks: z.array(z.string()).optional().describe('Ids of tasks this task blocks.'),
    addBlockedBy: z.array(z.string()).optional().describe('Ids of tasks that block this task.'),
    owner: z.string().optional().describe('Who works on the task.'),
    metadata: map().optional().describe('Data to merge in; a key set to null is removed.'),
    planStepId: z.string().optional().describe('The plan step the task belongs to.'),
  }),
});

export const taskOutputTool = buildTool({
  name: 'TaskOutput',
  description: 'Keep the output of a task.',
  inputSchema: z.object({ taskId: taskId(), output: z.string().describe('The output to keep.') }),
});

export const taskStopTool = buildTool({
  name: 'TaskStop',
  aliases: ['KillShell'],
  description: 'Stop a task, and the background command it runs.',
  inputSchema: z.object({
    taskId: z.string().optional().describe('Id of the task.'),
    shellId: z.string().optional().describe('Older name of taskId.'),
    status: z.enum(['stopped', 'cancelled', 'failed']).optional().describe('Status to leave the task in.'),
  }),
});

export const listMcpResourcesTool = buildTool({
  name: 'ListMcpResources',
  aliases: ['ListMcpResourcesTool'],
  idempotent: true,
  description: 'List the resources of the configured MCP servers.',
  inputSchema: z.object({ server: z.string().optional().describe('Only this server.') }),
});

export const readMcpResourceTool = buildTool({
  name: 'ReadMcpResource',
  aliases: ['ReadMcpResourceTool'],
  idempotent: true,
  description: 'Read one resource of an MCP server.',
  inputSchema: z.object({ server: z.string().describe('Name of the server.'), uri: z.string().describe('Address of the resource.') }),
});
