import { randomId } from '../../lib/randomId';
import type { AgentRuntimeTaskRecord, AgentTaskStatus, BackgroundProcessFacts } from '../../types/aiRuntime';
import { readConversationMap, writeConversationMap } from './runtimeMaps';

export const TASKS_KEY = 'vantrel.agentRuntime.tasks.v1';
export const LEGACY_TASKS_KEY = 'vantrel.claudeCompat.tasks.v1';

const TRANSITIONS: Record<AgentTaskStatus, readonly AgentTaskStatus[]> = {
  pending: ['in_progress', 'blocked', 'cancelled', 'failed', 'completed', 'stopped'],
  in_progress: ['blocked', 'completed', 'cancelled', 'failed', 'stopped'],
  blocked: ['pending', 'in_progress', 'cancelled', 'failed', 'stopped'],
  completed: [],
  stopped: [],
  cancelled: [],
  failed: [],
};

export function canTransitionTaskStatus(from: AgentTaskStatus, to: AgentTaskStatus): boolean {
  return from === to || TRANSITIONS[from].includes(to);
}

export interface TaskStoreContext {
  storage?: Storage;
  now?: () => Date;
}

const storageOf = (context: TaskStoreContext) => context.storage ?? localStorage;
const nowOf = (context: TaskStoreContext) => (context.now ?? (() => new Date()))().toISOString();
const readMap = (storage: Storage) => readConversationMap<AgentRuntimeTaskRecord[]>(storage, TASKS_KEY, LEGACY_TASKS_KEY);

export function readStoredTasks(conversationId: string, context: TaskStoreContext = {}): AgentRuntimeTaskRecord[] {
  if (!conversationId) return [];
  const tasks = readMap(storageOf(context))[conversationId];
  return Array.isArray(tasks) ? tasks : [];
}

export function getStoredTask(conversationId: string, taskId: string, context: TaskStoreContext = {}): AgentRuntimeTaskRecord | undefined {
  return readStoredTasks(conversationId, context).find((task) => task.id === taskId);
}

export function replaceStoredTasks(conversationId: string, tasks: AgentRuntimeTaskRecord[], context: TaskStoreContext = {}): void {
  if (!conversationId) return;
  const storage = storageOf(context);
  writeConversationMap(storage, TASKS_KEY, { ...readMap(storage), [conversationId]: tasks });
}

export function clearStoredTasks(conversationId: string, context: TaskStoreContext = {}): void {
  if (!conversationId) return;
  const storage = storageOf(context);
  const map = { ...readMap(storage) };
  delete map[conversationId];
  writeConversationMap(storage, TASKS_KEY, map);
}

export interface NewTask {
  subject: string;
  description?: string;
  activeForm?: string;
  status?: AgentTaskStatus;
  owner?: string;
  blocks?: string[];
  blockedBy?: string[];
  metadata?: Record<string, unknown>;
  planStepId?: string;
}

export function createStoredTask(conversationId: string, input: NewTask, context: TaskStoreContext = {}): AgentRuntimeTaskRecord | undefined {
  if (!conversationId) return undefined;
  const now = nowOf(context);
  const subject = input.subject.trim();
  const task: AgentRuntimeTaskRecord = {
    ...input,
    id: randomId(),
    subject,
    ...(input.description !== undefined ? { description: input.description.trim() } : {}),
    activeForm: input.activeForm?.trim() || subject,
    status: input.status ?? 'pending',
    blocks: input.blocks ?? [],
    blockedBy: input.blockedBy ?? [],
    metadata: input.metadata ?? {},
    createdAt: now,
    updatedAt: now,
  };
  replaceStoredTasks(conversationId, [...readStoredTasks(conversationId, context), task], context);
  return task;
}

export type TaskPatch = Partial<Omit<AgentRuntimeTaskRecord, 'id' | 'createdAt' | 'updatedAt' | 'backgroundProcess'>>;

/** The changed task; nothing for an unknown task or a status change the table forbids. */
export function updateStoredTask(conversationId: string, taskId: string, patch: TaskPatch, context: TaskStoreContext = {}): AgentRuntimeTaskRecord | undefined {
  if (!conversationId) return undefined;
  const tasks = readStoredTasks(conversationId, context);
  let updated: AgentRuntimeTaskRecord | undefined;
  const next = tasks.map((task) => {
    if (task.id !== taskId || (patch.status && !canTransitionTaskStatus(task.status, patch.status))) return task;
    const changed: AgentRuntimeTaskRecord = { ...task, updatedAt: nowOf(context) };
    if (patch.subject?.trim()) changed.subject = patch.subject.trim();
    if (patch.activeForm?.trim()) changed.activeForm = patch.activeForm.trim();
    for (const field of ['description', 'owner', 'blocks', 'blockedBy', 'metadata'] as const) {
      if (field in patch) Object.assign(changed, { [field]: patch[field] });
    }
    for (const field of ['status', 'planStepId', 'output'] as const) {
      if (patch[field] !== undefined) Object.assign(changed, { [field]: patch[field] });
    }
    updated = changed;
    return changed;
  });
  replaceStoredTasks(conversationId, next, context);
  return updated;
}

/** Records the process of a background command on its task; only `run_command` calls this. */
export function setTaskBackgroundProcess(conversationId: string, taskId: string, facts: BackgroundProcessFacts, context: TaskStoreContext = {}): void {
  const tasks = readStoredTasks(conversationId, context);
  if (!tasks.some((task) => task.id === taskId)) return;
  replaceStoredTasks(conversationId, tasks.map((task) => (task.id === taskId ? { ...task, backgroundProcess: { ...facts }, updatedAt: nowOf(context) } : task)), context);
}

export function deleteStoredTask(conversationId: string, taskId: string, context: TaskStoreContext = {}): boolean {
  const tasks = readStoredTasks(conversationId, context);
  const next = tasks.filter((task) => task.id !== taskId);
  if (next.length === tasks.length) return false;
  replaceStoredTasks(conversationId, next, context);
  return true;
}
