// What one request gathered before its first turn; its tool runners and sub-agents start from it.
import type { ProviderId, ToolDisplayMsg } from '../../../types/aiConversation';
import type { AiRuntimeApi } from '../../../types/api';
import type { AgentSettings } from '../agentSettings';
import { createRuntimeHandlers } from '../runtimeHandlers';
import type { TodoListItem } from '../todoWrite';
import type { CommandSession } from '../toolCommand';
import { createToolRunner, type ToolRunnerContext } from '../toolRunner';
import type { ContextSource } from '../toolTargets';
import { clearProjectContextCache } from './projectContext';

export interface RequestContext {
  provider: ProviderId;
  modelId: string;
  apiKey: string;
  conversationId: string;
  settings: AgentSettings;
  agentTarget: CommandSession | null;
  askCommandTarget: CommandSession | null;
  askFileSource: ContextSource | null;
  sessionContextNote: string;
  remoteHome?: string;
  projectInstructions: string;
  persistentMemoryNote: string;
  mcpToolsNote: string;
  date: string;
  /** The request's safety ceiling of provider iterations. */
  ceiling: number;
  signal: AbortSignal;
  addCard: (card: ToolDisplayMsg) => void;
  appendSessionMemory: (line: string) => void;
  /** The panel's activity line; absent unless the status line is on. */
  setCurrentActivity?: (label: string | null) => void;
  runtime?: AiRuntimeApi;
}

/** The callbacks a runner has beyond the request's own; a sub-agent's runner leaves most out. */
export type RunnerExtras = Pick<ToolRunnerContext, 'askQuestion' | 'spawnSubAgent' | 'appendVerboseChunk' | 'appendPersistentMemory' | 'getTodoItems' | 'openBrowserTab'> & {
  setTodoItemsTracked: (items: TodoListItem[]) => void;
  agentTarget: CommandSession | null;
  settings: AgentSettings;
  signal: AbortSignal;
};

export function requestToolRunner(request: RequestContext, extras: RunnerExtras) {
  const settings = () => extras.settings;
  let todos: readonly TodoListItem[] = [];
  const setTodos = (items: TodoListItem[]) => {
    todos = items;
    extras.setTodoItemsTracked(items);
  };
  const common = { conversationId: request.conversationId, agentTarget: extras.agentTarget, abortSignal: extras.signal, settings };
  return createToolRunner({
    ...common,
    askCommandTarget: request.askCommandTarget,
    askFileSource: request.askFileSource,
    agentMode: Boolean(extras.agentTarget),
    maxOutputChars: extras.settings.maxOutputChars,
    ...(request.remoteHome ? { remoteHome: request.remoteHome } : {}),
    addCard: request.addCard,
    appendSessionMemory: request.appendSessionMemory,
    ...(request.setCurrentActivity ? { setCurrentActivity: request.setCurrentActivity } : {}),
    handlers: createRuntimeHandlers({ ...common, getTodos: extras.getTodoItems ?? (() => todos), setTodos }),
    setTodoItemsTracked: setTodos,
    ...(extras.getTodoItems ? { getTodoItems: extras.getTodoItems } : {}),
    ...(extras.askQuestion ? { askQuestion: extras.askQuestion } : {}),
    ...(extras.spawnSubAgent ? { spawnSubAgent: extras.spawnSubAgent } : {}),
    ...(extras.appendVerboseChunk ? { appendVerboseChunk: extras.appendVerboseChunk } : {}),
    ...(extras.appendPersistentMemory ? { appendPersistentMemory: extras.appendPersistentMemory } : {}),
    ...(extras.openBrowserTab ? { openBrowserTab: extras.openBrowserTab } : {}),
    provider: request.provider,
    providerModelId: request.modelId,
    clearProjectInstructionsCache: clearProjectContextCache,
  });
}
