// One press of Send: the user's entry recorded, the context gathered, the first turn run, and in
// agent mode the follow-up turns, then the conversation stored, the notice shown, the title asked.
import type { DisplayMsg, UserDisplayMsg } from '../../../types/aiConversation';
import type { AiRuntimeApi } from '../../../types/api';
import { getEnabledSkillsInstructions, readAgentSettings } from '../agentSettings';
import { mapApiErrorToUserMessage } from '../apiErrorMessages';
import { compactConversation } from '../compaction/displayCompaction';
import { appendDisplayMsg, setAssistantToolBatchSummary } from '../conversation';
import { appendPersistentMemory, formatPersistentMemoryNote, loadPersistentMemory } from '../persistentMemory';
import { longDate } from '../prompts/runtimePrompt';
import { buildSystemNote } from '../prompts/systemNote';
import { errorMessage, isAbortError } from '../providerRequest';
import { generateToolBatchSummary, maybeAutoGenerateTitle } from '../sideCalls';
import type { TodoListItem } from '../todoWrite';
import { pickContextSource, pickTerminalTarget, type PaneView } from '../toolTargets';
import { syncRuntimeState } from '../turn/runtimeClient';
import { notifyTaskCompleted } from './completionNotice';
import { runContinuationLoop } from './continuationLoop';
import { loadMcpToolsContext } from './mcpContext';
import { loadRemoteProjectContext } from './projectContext';
import { requestToolRunner, type RequestContext } from './requestContext';
import { buildSessionContextNote } from './sessionContextNote';
import type { SendParams } from './sendTypes';
import { createSubAgentSpawner } from './subAgentSpawner';
import { createAgentRuntimeCoordinator, MAX_SUBAGENTS_PER_TURN, SUBAGENT_MAX_ITERATIONS } from './subAgents';
import { dropTrailingEmptyAssistant, mergeRichCards, runTurnStep, type TurnStepDeps } from './turnStep';

/**
 * What a send reaches beyond the panel. The window's panes and tab opener are handed in by the
 * panel, so that the assistant's face loads neither the store nor the workspace at start-up.
 */
export interface SendDeps {
  paneView: () => PaneView;
  runtime?: AiRuntimeApi;
  openBrowserTab?: (url: string) => void;
  notify?: () => Promise<void>;
}

const HOME_LINE = /^Home directory: (.+)$/m;

export function noApiKeyText(provider: string): string {
  return `No API key configured for ${provider.charAt(0).toUpperCase()}${provider.slice(1)}. Add it in **Settings → AI → API Keys**.`;
}

function userEntry(text: string, params: SendParams, injected: { injectedContext: string; contextLabels: string[] }): UserDisplayMsg {
  return {
    kind: 'user',
    content: text,
    ...(params.attachments.length ? { attachments: params.attachments } : {}),
    ...(injected.injectedContext ? { injectedContext: injected.injectedContext } : {}),
    ...(injected.contextLabels.length ? { contextLabels: injected.contextLabels } : {}),
  };
}

function lastAssistantText(list: readonly DisplayMsg[]): string | undefined {
  for (let i = list.length - 1; i >= 0; i--) {
    const entry = list[i];
    if (entry.kind === 'assistant') return entry.content;
  }
  return undefined;
}

const promptTodos = (items: readonly TodoListItem[]) => items.map((item) => ({ content: item.text, status: item.status, activeForm: item.activeForm }));

/** Runs one request; never throws: a failure shows on the panel's error line. */
export async function sendMessage(params: SendParams, deps: SendDeps): Promise<void> {
  const text = params.input.trim();
  const { provider, modelId, chatMode } = params;
  if ((!text && params.attachments.length === 0) || params.loading || !provider) return;
  const apiKey = params.apiKeys[provider];
  if (!apiKey) {
    params.setDisplayMsgs(appendDisplayMsg(params.displayMsgs, { kind: 'assistant', content: noApiKeyText(provider) }));
    return;
  }

  const view = deps.paneView();
  const focusedHostId = (view.focusedPaneId ? view.panes[view.focusedPaneId]?.hostId : null) ?? null;
  const agentTarget = chatMode === 'agent' ? pickTerminalTarget(view) : null;
  const askFileSource = chatMode === 'ask' ? pickContextSource(view) : null;
  const askCommandTarget = askFileSource ? pickTerminalTarget(view, askFileSource.hostId ?? focusedHostId) : null;
  const isNewConversation = !params.activeConversationId && params.displayMsgs.length === 0;

  let todos: TodoListItem[] = [];
  const setTodos = (items: TodoListItem[]) => {
    todos = items;
    params.setTodoItems(items);
  };
  params.setLoading(true);
  params.setError(null);
  setTodos([]);
  const controller = new AbortController();
  const signal = controller.signal;
  try {
    const injected = await params.resolveInjectedContext(text);
    const entry = userEntry(text, params, injected);
    let list = appendDisplayMsg(params.displayMsgs, entry);
    const conversationId = params.upsertConversation(list);
    params.setDisplayMsgs(list);
    params.resetDraftState();
    params.appendEmptyAssistantMessage();
    params.setAbortController(controller);

    const settings = readAgentSettings();
    const sessionContextNote = await buildSessionContextNote(agentTarget, askCommandTarget, askFileSource);
    const remoteHome = HOME_LINE.exec(sessionContextNote)?.[1]?.trim();
    const persistentMemoryNote = focusedHostId ? formatPersistentMemoryNote(loadPersistentMemory(focusedHostId)) : '';
    const [projectInstructions, mcpToolsNote] = await Promise.all([loadRemoteProjectContext(agentTarget?.sessionId, isNewConversation), loadMcpToolsContext(settings)]);
    const ceiling = Math.max(1, settings.maxIterations);
    const request: RequestContext = {
      provider,
      modelId,
      apiKey,
      conversationId,
      settings,
      agentTarget,
      askCommandTarget,
      askFileSource,
      sessionContextNote,
      ...(remoteHome ? { remoteHome } : {}),
      projectInstructions: projectInstructions ?? '',
      persistentMemoryNote,
      mcpToolsNote,
      date: longDate(),
      ceiling,
      signal,
      addCard: params.executors.addCard,
      appendSessionMemory: params.appendSessionMemory,
      ...(settings.agentRuntime.statusLineEnabled ? { setCurrentActivity: params.setCurrentActivity } : {}),
      ...(deps.runtime ? { runtime: deps.runtime } : {}),
    };

    const agents = createAgentRuntimeCoordinator({
      conversationId,
      maxSubagentsPerTurn: MAX_SUBAGENTS_PER_TURN,
      spawn: createSubAgentSpawner(request),
      configuredMode: settings.agentRuntime.permissionMode,
      budget: Math.min(ceiling, SUBAGENT_MAX_ITERATIONS),
      signal,
    });
    const runTool = requestToolRunner(request, {
      agentTarget,
      settings,
      signal,
      setTodoItemsTracked: setTodos,
      getTodoItems: () => todos,
      askQuestion: params.askQuestion,
      spawnSubAgent: (subAgent) => agents.run(subAgent),
      ...(settings.verboseToolOutput ? { appendVerboseChunk: params.appendAssistantChunk } : {}),
      ...(focusedHostId ? { appendPersistentMemory: (note: string) => appendPersistentMemory(focusedHostId, note) } : {}),
      ...(deps.openBrowserTab ? { openBrowserTab: deps.openBrowserTab } : {}),
    });

    const sessions = { agentSessionId: agentTarget?.sessionId ?? null, askFileSessionId: askFileSource?.sessionId ?? null, askRunCommandAvailable: Boolean(askCommandTarget) };
    const show = (next: DisplayMsg[]) => params.setDisplayMsgs((current) => mergeRichCards(next, current));
    const step: TurnStepDeps = {
      request: { conversationId, provider, modelId, chatMode, ...sessions },
      runTool,
      appendAssistantChunk: params.appendAssistantChunk,
      abortSignal: signal,
      onStatus: (detail) => params.setCurrentActivity(detail ?? null),
      systemPrompt: (baseSystemNote) =>
        buildSystemNote({
          baseSystemNote,
          chatMode,
          ...sessions,
          sessionContextNote,
          maxIterations: ceiling,
          todoItems: promptTodos(todos),
          customInstructions: settings.customInstructions.trim(),
          skillsInstructions: getEnabledSkillsInstructions(undefined, settings),
          getSessionMemoryLines: params.getSessionMemory,
          mcpToolsNote,
          projectInstructions: request.projectInstructions,
          persistentMemoryNote,
          modelId,
          date: request.date,
        }),
      onCompactedList: (next) => {
        show(next);
        params.upsertConversation(next, conversationId);
      },
      ...(deps.runtime ? { runtime: deps.runtime } : {}),
    };

    const first = await runTurnStep(step, list, ceiling);
    list = first.list;
    show(list);

    if (chatMode === 'agent') {
      list = await runContinuationLoop({
        chatMode,
        abortSignal: signal,
        list,
        firstResult: { iterationsUsed: first.result.iterationsUsed, text: lastAssistantText(first.entries) ?? first.result.text },
        ceiling,
        getTodoItems: () => todos,
        compact: (entries) =>
          compactConversation(entries, {
            provider,
            apiKey,
            signal,
            thresholdPct: settings.autoCompactThreshold,
            setCurrentActivity: params.setCurrentActivity,
            compactionModelId: modelId,
            conversationId,
          }).catch(() => null),
        runTurn: (entries, iterCap, followUp) => {
          params.appendEmptyAssistantMessage();
          return runTurnStep(step, entries, iterCap, followUp);
        },
        show,
        upsert: (entries) => params.upsertConversation(entries, conversationId),
        labelToolBatch: (tools, assistantId) => {
          void generateToolBatchSummary(tools, provider, apiKey, signal).then((label) => {
            if (label && !signal.aborted) params.setDisplayMsgs((current) => setAssistantToolBatchSummary(current, assistantId, label));
          });
        },
      });
    }
    params.upsertConversation(list, conversationId);
    await syncRuntimeState(conversationId, deps.runtime);

    if (settings.notifyOnComplete && chatMode === 'agent') await (deps.notify ?? notifyTaskCompleted)();
    void maybeAutoGenerateTitle({
      isNewConversation,
      provider,
      modelId,
      apiKey,
      typedText: text,
      contextLabels: injected.contextLabels,
      applyTitle: (title) => params.updateConversationTitle(conversationId, title),
    });
  } catch (error) {
    setTodos(todos.map((item) => (item.status === 'in_progress' ? { ...item, status: 'blocked' } : item)));
    params.setDisplayMsgs((current) => dropTrailingEmptyAssistant(current));
    if (!signal.aborted && !isAbortError(error)) params.setError(mapApiErrorToUserMessage(errorMessage(error)));
  } finally {
    params.setCurrentActivity(null);
    params.setAbortController(null);
    params.setLoading(false);
  }
}
