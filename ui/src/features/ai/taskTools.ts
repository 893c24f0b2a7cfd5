// The agent's task list per conversation, and the stop of a background command's process.
import { shellQuoteSingle } from '../../lib/shellWords';
import type { ExecOptions, ExecResult } from '../../types/api';
import type { AgentRuntimeTaskRecord, AgentTaskStatus, BackgroundProcessFacts } from '../../types/aiRuntime';
import { readAgentSettings, type AgentSettings } from './agentSettings';
import { canTransitionTaskStatus, createStoredTask, deleteStoredTask, getStoredTask, readStoredTasks, updateStoredTask, type TaskPatch, type TaskStoreContext } from './tasks';
import type { CommandSession } from './toolCommand';

export const TASK_TOOL_NAMES = ['TaskCreate', 'TaskList', 'TaskGet', 'TaskUpdate', 'TaskOutput', 'TaskStop'] as const;
/** Keys of a task's metadata that name a process or mark a task as the runtime's own: never taken from the model. */
export const RESERVED_METADATA_KEYS = ['pid', 'sessionId', 'logPath', 'kind', '_internal'] as const;
export const TASK_STOP_TIMEOUT_MS = 10000;
const LOG_PATH = /^\/tmp\/vantrel_bg_[A-Za-z0-9_-]+\.log$/;
const STATUSES: readonly AgentTaskStatus[] = ['pending', 'in_progress', 'completed', 'blocked', 'stopped', 'cancelled', 'failed'];

export interface TaskToolDeps {
  conversationId?: string;
  /** The session the turn's agent runs on; a task's process is stopped only there. */
  agentTarget?: CommandSession | null;
  /** The backend's one-shot exec; `ssh_exec` of the bridge unless given. */
  exec?: (options: ExecOptions) => Promise<ExecResult>;
  settings?: () => AgentSettings;
  store?: TaskStoreContext;
}

const text = (value: unknown) => (typeof value === 'string' ? value : undefined);
const isRecord = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === 'object' && !Array.isArray(value);
const ids = (list: readonly string[]) => list.map((id) => `#${id}`).join(', ');
const statusOf = (value: unknown) => STATUSES.find((status) => status === value);
const transitionError = (from: AgentTaskStatus, to: string) => `Error: invalid task transition ${from} -> ${to}`;

/** The model's metadata without the keys reserved for the runtime. */
export function stripModelMetadata(metadata: Record<string, unknown>): Record<string, unknown> {
  const kept = { ...metadata };
  for (const key of RESERVED_METADATA_KEYS) delete kept[key];
  return kept;
}

/** The process a stop may signal: a pid above 1 that `run_command` started on this session; else none. */
export function stoppableProcess(task: AgentRuntimeTaskRecord, agentTarget?: CommandSession | null): BackgroundProcessFacts | null {
  const facts = task.backgroundProcess;
  if (!facts || !agentTarget || facts.sessionId !== agentTarget.sessionId) return null;
  return /^[0-9]+$/.test(facts.pid) && Number(facts.pid) > 1 ? facts : null;
}

export function taskStopCommand(facts: BackgroundProcessFacts): { command: string; removesLog: boolean } {
  const pid = shellQuoteSingle(facts.pid);
  const stop = `if kill -0 ${pid} 2>/dev/null; then kill ${pid} 2>/dev/null || kill -9 ${pid} 2>/dev/null; echo "__STOPPED__"; else echo "__MISSING__"; fi`;
  const removesLog = LOG_PATH.test(facts.logPath);
  return { command: removesLog ? `${stop}; rm -f ${shellQuoteSingle(facts.logPath)} 2>/dev/null || true` : stop, removesLog };
}

async function stopProcess(facts: BackgroundProcessFacts, exec: NonNullable<TaskToolDeps['exec']>): Promise<string> {
  const { command, removesLog } = taskStopCommand(facts);
  const log = removesLog ? ', removed log' : '';
  let reply: ExecResult;
  try {
    reply = await exec({ sessionId: facts.sessionId, command, timeoutMs: TASK_STOP_TIMEOUT_MS });
  } catch (error) {
    return ` (process stop failed: ${error instanceof Error ? error.message : String(error)})`;
  }
  if (reply.error !== undefined) return ` (process stop failed: ${reply.error})`;
  return reply.stdout?.includes('__STOPPED__') ? ` (stopped remote PID ${facts.pid}${log})` : ` (remote PID ${facts.pid} was not running${log})`;
}

function listLine(task: AgentRuntimeTaskRecord): string {
  const owner = task.owner ? ` (${task.owner})` : '';
  const blocked = task.status === 'blocked' && task.blockedBy?.length ? ` [blocked by ${ids(task.blockedBy)}]` : '';
  return `#${task.id} [${task.status}] ${task.subject}${owner}${blocked}`;
}

function taskDetails(task: AgentRuntimeTaskRecord): string {
  return [
    `Task #${task.id}: ${task.subject}`,
    `Status: ${task.status}`,
    `Description: ${task.description || '(no description)'}`,
    ...(task.owner ? [`Owner: ${task.owner}`] : []),
    ...(task.blockedBy?.length ? [`Blocked by: ${ids(task.blockedBy)}`] : []),
    ...(task.blocks?.length ? [`Blocks: ${ids(task.blocks)}`] : []),
  ].join('\n');
}

function mergedMetadata(old: Record<string, unknown> = {}, change: Record<string, unknown>): Record<string, unknown> {
  const merged = { ...old };
  for (const [key, value] of Object.entries(stripModelMetadata(change))) {
    if (value === null) delete merged[key];
    else merged[key] = value;
  }
  return merged;
}

function updateTask(conversationId: string, input: Record<string, unknown>, store?: TaskStoreContext): string {
  const taskId = text(input.taskId)?.trim();
  if (!taskId) return 'Error: taskId is required.';
  const task = getStoredTask(conversationId, taskId, store);
  if (!task) return 'Task not found';
  if (input.status === 'deleted') {
    deleteStoredTask(conversationId, taskId, store);
    return `Task #${taskId} deleted successfully`;
  }
  const status = text(input.status);
  if (status !== undefined && status !== task.status) {
    const next = statusOf(status);
    if (!next || !canTransitionTaskStatus(task.status, next)) return `${transitionError(task.status, status)}.`;
  }
  const patch: TaskPatch = {};
  const applied: string[] = [];
  for (const field of ['subject', 'description', 'activeForm', 'status', 'owner', 'planStepId'] as const) {
    const value = text(input[field]);
    if (value === undefined) continue;
    if ((field === 'subject' || field === 'activeForm') && value.trim() === '') continue;
    Object.assign(patch, { [field]: field === 'status' ? statusOf(value) : value });
    applied.push(field);
  }
  if (isRecord(input.metadata)) {
    patch.metadata = mergedMetadata(task.metadata, input.metadata);
    applied.push('metadata');
  }
  for (const [field, list] of [['addBlocks', 'blocks'], ['addBlockedBy', 'blockedBy']] as const) {
    if (!Array.isArray(input[field])) continue;
    const added = (input[field] as unknown[]).filter((id): id is string => typeof id === 'string');
    patch[list] = [...new Set([...(task[list] ?? []), ...added])];
    applied.push(field);
  }
  updateStoredTask(conversationId, taskId, patch, store);
  return `Updated task #${taskId} ${applied.join(', ')}`;
}

async function stopTask(conversationId: string, input: Record<string, unknown>, deps: TaskToolDeps): Promise<string> {
  const key = (text(input.taskId) || text(input.shellId) || '').trim();
  if (!key) return 'Error: taskId is required.';
  const task = getStoredTask(conversationId, key, deps.store) ?? readStoredTasks(conversationId, deps.store).find((candidate) => candidate.backgroundProcess?.pid === key);
  if (!task) return 'Task not found';
  const next: AgentTaskStatus = input.status === 'cancelled' || input.status === 'failed' ? input.status : 'stopped';
  if (!canTransitionTaskStatus(task.status, next)) return transitionError(task.status, next);
  const facts = stoppableProcess(task, deps.agentTarget);
  if (!facts) return `Error: task #${task.id} has no background process in this session.`;
  const note = await stopProcess(facts, deps.exec ?? ((options) => window.api.ssh.exec(options)));
  updateStoredTask(conversationId, task.id, { status: next }, deps.store);
  return `Task #${task.id} marked ${next}${note}`;
}

/** The answer of a task tool, or undefined when the name is not one of them. */
export async function handleTaskTool(name: string, input: Record<string, unknown>, deps: TaskToolDeps): Promise<string | undefined> {
  if (!(TASK_TOOL_NAMES as readonly string[]).includes(name)) return undefined;
  const { conversationId, store } = deps;
  if (!conversationId) return `Error: ${name} requires an active conversation.`;
  if (!(deps.settings ?? readAgentSettings)().agentRuntime.tasksEnabled) return 'Error: runtime tasks are disabled in settings.';
  switch (name) {
    case 'TaskCreate': {
      const subject = text(input.subject)?.trim();
      if (!subject) return 'Error: subject is required.';
      const description = text(input.description);
      const task = createStoredTask(
        conversationId,
        {
          subject,
          ...(description !== undefined ? { description } : {}),
          activeForm: text(input.activeForm) || subject,
          ...(isRecord(input.metadata) ? { metadata: stripModelMetadata(input.metadata) } : {}),
          ...(text(input.planStepId) !== undefined ? { planStepId: text(input.planStepId) } : {}),
        },
        store,
      );
      return `Task #${task!.id} created successfully: ${subject}`;
    }
    case 'TaskList': {
      const tasks = readStoredTasks(conversationId, store).filter((task) => !(task.metadata && '_internal' in task.metadata));
      return tasks.length === 0 ? 'No tasks found' : tasks.map(listLine).join('\n');
    }
    case 'TaskGet': {
      const taskId = text(input.taskId)?.trim();
      if (!taskId) return 'Error: taskId is required.';
      const task = getStoredTask(conversationId, taskId, store);
      return task ? taskDetails(task) : 'Task not found';
    }
    case 'TaskUpdate':
      return updateTask(conversationId, input, store);
    case 'TaskOutput': {
      const taskId = (text(input.id) || text(input.taskId) || '').trim();
      const output = (text(input.output) ?? '').trim();
      if (!taskId || !output) return 'Error: id and output are required.';
      return updateStoredTask(conversationId, taskId, { output }, store) ? `Task output saved for #${taskId}` : 'Task not found';
    }
    default:
      return stopTask(conversationId, input, deps);
  }
}
