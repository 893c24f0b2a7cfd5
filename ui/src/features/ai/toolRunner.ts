import type { ProviderId, ToolCallMeta, ToolDisplayMsg, ToolRunner } from '../../types/aiConversation';
import type { PendingQuestion, SubAgentRequest } from '../../types/aiRuntime';
import { readAgentSettings, type AgentSettings } from './agentSettings';
import { askCommandConfirmation } from './approvalQueue';
import { appendAgentRuntimeEvent } from './diagnostics';
import { isFileToolName, readRange, runAgentFileTool } from './files/agentFileTools';
import { executeAgentReadFileTool } from './files/readFileTool';
import { readSetOf } from './files/readSet';
import { listAgentDirectory, runAgentCommand, runAskModeCommand, type AgentFolder } from './hostCommandTools';
import { judgeResolvedPath, pathToResolve, resolveOnHost } from './hostPathCheck';
import { evaluateToolPermission, recordDeniedPermission, type PermissionDecision, type PermissionRequest } from './permissionEngine';
import { globFiles, grepFiles } from './searchTools';
import { validateToolInput } from './tools/toolRegistry';
import { handleUtilityTool, type UtilityToolDeps } from './utility/utilityHandler';
import { normalizeClaudeToolInput, toClaudePrimaryToolName } from './tools/vantrelCompat';
import type { TodoListItem } from './todoWrite';
import type { ContextSource } from './toolTargets';
import { USER_CANCELLED_COMMAND, USER_CANCELLED_OPERATION, type CommandSession, type ToolCommandContext } from './toolCommand';

export const SESSION_CANCELLED_TEXT = 'Error: Session cancelled.';
const MIN_OUTPUT_CEILING = 8000;

/** A handler of the tools that run beside the host; undefined lets the call go on. */
export type ToolHandler = (name: string, input: Record<string, unknown>, meta?: ToolCallMeta) => Promise<string | undefined>;

export interface ToolRunnerContext {
  conversationId?: string;
  /** The terminal session the agent's tools run on. */
  agentTarget?: CommandSession | null;
  /** The terminal session ask mode may run readers on. */
  askCommandTarget?: CommandSession | null;
  remoteHome?: string;
  addCard: (card: ToolDisplayMsg) => void;
  /** Whether the turn runs in agent mode; outside it MCP calls need the user's yes. */
  agentMode: boolean;
  /** Runtime, task and utility tools, asked in this order before the permission engine. */
  handlers?: readonly ToolHandler[];
  abortSignal?: AbortSignal;
  setCurrentActivity?: (label: string | null) => void;
  appendSessionMemory?: (line: string) => void;
  settings?: () => AgentSettings;
  /** The pane ask mode reads files and listings from. */
  askFileSource?: ContextSource | null;
  /** The model's output ceiling; the setting's value when absent. */
  maxOutputChars?: number;
  getTodoItems?: () => readonly TodoListItem[];
  setTodoItemsTracked?: (items: TodoListItem[]) => void;
  /** Shows a question in the panel and resolves with the user's answer. */
  askQuestion?: (question: PendingQuestion) => Promise<string>;
  /** Runs a sub-agent to its end and resolves with its text. */
  spawnSubAgent?: (request: SubAgentRequest) => Promise<string>;
  /** Adds to the streamed reply; set only when verbose tool output is on. */
  appendVerboseChunk?: (chunk: string) => void;
  /** Keeps a note in the focused host's memory; absent when no host is focused. */
  appendPersistentMemory?: (note: string) => void;
  /** Opens the address in a new focused browser tab. */
  openBrowserTab?: (url: string) => void;
  provider?: ProviderId;
  providerModelId?: string;
  /** Told when the file tools wrote a project-instructions file on the session, so its cached copy goes. */
  clearProjectInstructionsCache?: (sessionId: string) => void;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const lastSegment = (input: Record<string, unknown>) => (text(input.file_path) || text(input.path) || text(input.file)).split('/').filter(Boolean).pop() ?? '';
const labelled = (prefix: string, value: string, fallback: string) => (value ? `${prefix}: ${value}` : fallback);

export function activityLabel(name: string, input: Record<string, unknown>): string {
  const file = lastSegment(input);
  switch (name) {
    case 'run_command':
      return labelled('Running', (text(input.description) || text(input.command)).slice(0, 40), 'Running command…');
    case 'read_file':
      return labelled('Reading', file, 'Reading file…');
    case 'write_file':
      return labelled('Writing', file, 'Writing file…');
    case 'str_replace':
      return labelled('Editing', file, 'Editing file…');
    case 'remove_file':
      return labelled('Removing', file, 'Removing file…');
    case 'list_directory':
      return labelled('Listing', file, 'Listing directory…');
    case 'glob_files':
      return labelled('Glob', text(input.pattern).slice(0, 30), 'Searching files…');
    case 'grep_files':
      return labelled('Grep', text(input.pattern).slice(0, 30), 'Searching content…');
    case 'web_search':
      return labelled('Searching', text(input.query).slice(0, 40), 'Searching web…');
    case 'fetch_url':
      return 'Fetching URL…';
    case 'get_linter_errors':
      return 'Checking linter…';
    case 'spawn_agent': {
      const task = (text(input.prompt) || text(input.task)).slice(0, 40);
      return task ? `Sub-agent: ${task}…` : 'Spawning sub-agent…';
    }
    case 'TaskCreate':
      return 'Creating task…';
    case 'TaskUpdate':
      return 'Updating task…';
    case 'TaskOutput':
      return 'Saving task output…';
    case 'TaskStop':
      return 'Stopping task…';
    case 'Sleep':
      return 'Waiting…';
    case 'mcp_call':
      return `MCP: ${text(input.server)}/${text(input.tool)}`;
    default:
      return `${name}…`;
  }
}

/** Over the ceiling, the text keeps its two ends around a count of what was left out. */
export function capToolOutput(output: string, ceiling: number): string {
  if (output.length <= ceiling) return output;
  const half = Math.floor(ceiling / 2);
  return `${output.slice(0, half)}\n\n... [${output.length - 2 * half} chars truncated] ...\n\n${output.slice(-half)}`;
}

/** The streamed reply's note of one call when verbose tool output is on. */
export function verboseBlock(displayName: string, input: unknown, output: string): string {
  const shown = output.length > 400 ? `${output.slice(0, 400)}…` : output;
  return `\n\`\`\`tool-verbose\n[${displayName}]\nInput: ${JSON.stringify(input, null, 2)}\nOutput: ${shown}\n\`\`\`\n`;
}

const isRefusal = (output: string) => output === USER_CANCELLED_OPERATION || output === USER_CANCELLED_COMMAND || output.startsWith('User denied');

/** The turn's tool runner: every call of the agent loop passes here. */
export function createToolRunner(context: ToolRunnerContext): ToolRunner {
  const settingsOf = context.settings ?? (() => readAgentSettings());
  const folder: AgentFolder = { current: context.agentTarget?.cwdHint ?? null };
  const commandContext = (session: CommandSession, meta?: ToolCallMeta): ToolCommandContext => ({
    session,
    addCard: context.addCard,
    settings: settingsOf(),
    ...(context.remoteHome ? { remoteHome: context.remoteHome } : {}),
    ...(context.abortSignal ? { signal: context.abortSignal } : {}),
    ...(meta?.control ? { control: meta.control } : {}),
  });
  const utilityDeps: UtilityToolDeps = { ...context, agentCwd: () => folder.current, settings: settingsOf };

  /** A refusal, or where the call's path leads when the host resolved it. */
  async function followPath(session: CommandSession, request: PermissionRequest, decision: PermissionDecision, meta?: ToolCallMeta): Promise<string | { resolvedRoot?: string }> {
    const target = pathToResolve(request, decision);
    if (!target) return {};
    const verdict = judgeResolvedPath(request, target, await resolveOnHost(session.sessionId, target.path, folder.current, context.abortSignal));
    const toolName = toClaudePrimaryToolName(request.toolName);
    appendAgentRuntimeEvent({ type: 'permission', conversationId: context.conversationId, toolName, action: verdict.action === 'run' ? 'allow' : verdict.action, reason: 'reason' in verdict ? verdict.reason : 'Where the path leads on the host is allowed.', path: target.path });
    if (verdict.action === 'run') return verdict.resolved ? { resolvedRoot: verdict.resolved } : {};
    if (verdict.action === 'deny') {
      recordDeniedPermission(context.conversationId, request.toolName, request.toolInput);
      return `Error: ${verdict.reason}`;
    }
    const approved = await askCommandConfirmation({ command: `${toolName} ${target.path}`, warning: verdict.reason, sessionId: session.sessionId, hostLabel: session.hostLabel }, meta?.control, context.abortSignal);
    return approved ? {} : USER_CANCELLED_OPERATION;
  }

  async function dispatch(name: string, input: Record<string, unknown>, meta?: ToolCallMeta): Promise<string> {
    const invalid = validateToolInput(name, input);
    if (invalid !== null) return `Error: ${invalid}`;
    if (name !== 'TodoWrite') context.setCurrentActivity?.(activityLabel(name, input));
    if (name === 'mcp_call' && !context.agentMode) {
      // A refused MCP call is not asked again.
      const earlier = evaluateToolPermission({ conversationId: context.conversationId, toolName: name, toolInput: input, settings: settingsOf() });
      if (earlier.action === 'deny') return `Error: ${earlier.reason}`;
      const session = context.askCommandTarget ?? context.agentTarget;
      const approved = await askCommandConfirmation({ command: `MCP tool ${text(input.tool)} on server ${text(input.server)}`, sessionId: session?.sessionId ?? '', hostLabel: session?.hostLabel ?? 'MCP server' }, meta?.control, context.abortSignal);
      if (!approved) return USER_CANCELLED_OPERATION;
    }
    for (const handler of context.handlers ?? []) {
      const answer = await handler(name, input, meta);
      if (answer !== undefined) return answer;
    }
    const utility = await handleUtilityTool(name, input, utilityDeps, meta?.toolCallId);
    if (utility !== undefined) return utility;
    const request: PermissionRequest = { conversationId: context.conversationId, toolName: name, toolInput: input, workingDirectory: folder.current ?? undefined, remoteHome: context.remoteHome, settings: settingsOf() };
    const decision = evaluateToolPermission(request);
    const path = text(input.file_path) || text(input.path) || text(input.command);
    appendAgentRuntimeEvent({ type: 'permission', conversationId: context.conversationId, toolName: toClaudePrimaryToolName(name), action: decision.action, reason: decision.reason, ...(path ? { path } : {}) });
    if (decision.action === 'deny') {
      recordDeniedPermission(context.conversationId, name, input);
      return `Error: ${decision.reason}`;
    }
    const session = context.agentTarget ?? context.askCommandTarget;
    const checked = session ? await followPath(session, request, decision, meta) : {};
    if (typeof checked === 'string') return checked;
    const { resolvedRoot } = checked;
    if (name === 'glob_files' || name === 'grep_files') {
      if (!session) return `Error: no active session for ${name}.`;
      const search = { sessionId: session.sessionId, workingDirectory: folder.current, remoteHome: context.remoteHome, denyPatterns: settingsOf().fileReadDenyPatterns, ...(resolvedRoot ? { resolvedRoot } : {}), ...(context.abortSignal ? { signal: context.abortSignal } : {}) };
      return name === 'glob_files' ? globFiles(search, input) : grepFiles(search, input);
    }
    if (context.agentTarget) {
      if (isFileToolName(name)) {
        const fileContext = { ...commandContext(context.agentTarget, meta), ...(context.clearProjectInstructionsCache ? { clearProjectInstructionsCache: context.clearProjectInstructionsCache } : {}) };
        return runAgentFileTool(fileContext, name, input, { conversationId: context.conversationId, folder: folder.current, denyPatterns: settingsOf().fileReadDenyPatterns, toolCallId: meta?.toolCallId });
      }
      if (name === 'run_command') return runAgentCommand(commandContext(context.agentTarget, meta), input, { requireConfirmation: decision.action === 'ask', folder, conversationId: context.conversationId, toolCallId: meta?.toolCallId });
      if (name === 'list_directory') return listAgentDirectory(commandContext(context.agentTarget, meta), text(input.path), folder);
      return `Tool ${name} not available in current mode.`;
    }
    if (name === 'read_file' && context.askCommandTarget) {
      const path = text(input.file_path) || text(input.path);
      readSetOf(context.conversationId).add(path);
      return executeAgentReadFileTool(commandContext(context.askCommandTarget, meta), { path, toolCallId: meta?.toolCallId, toolName: name, toolInput: input, ...readRange(input) });
    }
    if (name === 'run_command') return runAskModeCommand(context.askCommandTarget ? commandContext(context.askCommandTarget, meta) : null, text(input.command), context.addCard);
    return `Tool ${name} not available in current mode.`;
  }

  return async (rawName, rawInput, meta) => {
    if (context.abortSignal?.aborted) return SESSION_CANCELLED_TEXT;
    const { name, input } = normalizeClaudeToolInput(rawName, rawInput);
    const started = Date.now();
    const output = await dispatch(name, input, meta);
    context.setCurrentActivity?.(null);
    if (isRefusal(output)) recordDeniedPermission(context.conversationId, name, input);
    const failed = output.startsWith('Error:');
    if (failed && name !== 'get_linter_errors') context.appendSessionMemory?.(`[${name}] ${output.slice(0, 240)}`);
    appendAgentRuntimeEvent({
      type: 'tool',
      conversationId: context.conversationId,
      toolName: toClaudePrimaryToolName(rawName),
      status: isRefusal(output) ? 'cancelled' : failed ? 'error' : 'success',
      durationMs: Date.now() - started,
      detail: output.slice(0, 240),
    });
    if (context.appendVerboseChunk && name !== 'TodoWrite') context.appendVerboseChunk(verboseBlock(toClaudePrimaryToolName(rawName), rawInput, output));
    return capToolOutput(output, Math.max(context.maxOutputChars ?? settingsOf().maxOutputChars, MIN_OUTPUT_CEILING));
  };
}
