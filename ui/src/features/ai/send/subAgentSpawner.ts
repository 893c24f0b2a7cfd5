// Runs one sub-agent: a single agent-mode turn on its task, with a runner of its own and the
// request's notes, its reply kept out of the panel's stream.
import { getEnabledSkillsInstructions } from '../agentSettings';
import { appendAgentRuntimeEvent } from '../diagnostics';
import { errorMessage } from '../providerRequest';
import { buildRuntimeSystemPrompt } from '../prompts/runtimePrompt';
import { ACTIONS_SECTION, DOING_TASKS_SECTION, TONE_SECTION, USING_TOOLS_SECTION } from '../prompts/staticSections';
import { runRuntimeTurn } from '../turn/runtimeClient';
import { requestToolRunner, type RequestContext } from './requestContext';
import { SUBAGENT_MAX_ITERATIONS, type SubAgentRun } from './subAgents';

export const PARENT_CANCELLED_TEXT = 'Error: parent session was cancelled.';
export const NO_OUTPUT_TEXT = '(sub-agent returned no output)';

function subAgentSystemPrompt(request: RequestContext, run: SubAgentRun, iterations: number): string {
  const { settings } = request;
  const folderLine = run.cwd ? `Working directory: ${run.cwd}` : '';
  if (settings.agentRuntime.enabled) {
    return buildRuntimeSystemPrompt({
      mode: 'agent',
      customInstructions: settings.customInstructions.trim(),
      skillsInstructions: getEnabledSkillsInstructions(undefined, settings),
      sessionContextNote: [folderLine, request.sessionContextNote].filter(Boolean).join('\n'),
      projectInstructions: request.projectInstructions,
      persistentMemoryNote: request.persistentMemoryNote,
      sessionMemoryLines: [],
      mcpToolsNote: request.mcpToolsNote,
      outputStyle: settings.agentRuntime.outputStyle,
      language: settings.agentRuntime.language,
      permissionMode: run.mode,
      maxIterations: iterations,
      todoItems: [],
      enableTodoPlanning: settings.enableTodoPlanning,
      modelId: request.modelId,
      date: request.date,
    });
  }
  return [
    folderLine,
    DOING_TASKS_SECTION,
    ACTIONS_SECTION,
    USING_TOOLS_SECTION,
    TONE_SECTION,
    request.sessionContextNote,
    request.projectInstructions && `PROJECT INSTRUCTIONS (auto-loaded):\n${request.projectInstructions}`,
    settings.customInstructions.trim() && `USER INSTRUCTIONS:\n${settings.customInstructions.trim()}`,
  ]
    .filter(Boolean)
    .join('\n\n');
}

/** The spawner the coordinator runs; `signal` ends the sub-agent alone (its wall clock), the request's ends all. */
export function createSubAgentSpawner(request: RequestContext) {
  return async (run: SubAgentRun, signal: AbortSignal): Promise<string> => {
    if (request.signal.aborted) return PARENT_CANCELLED_TEXT;
    const iterations = Math.min(run.budget, SUBAGENT_MAX_ITERATIONS);
    const settings = { ...request.settings, agentRuntime: { ...request.settings.agentRuntime, permissionMode: run.mode } };
    const agentTarget = request.agentTarget && run.cwd ? { ...request.agentTarget, cwdHint: run.cwd } : request.agentTarget;
    const runTool = requestToolRunner(request, { agentTarget, settings, signal, setTodoItemsTracked: () => undefined });
    try {
      const result = await runRuntimeTurn({
        request: {
          conversationId: request.conversationId,
          provider: request.provider,
          modelId: request.modelId,
          chatMode: 'agent',
          messages: [{ kind: 'user', content: run.task }],
          system: subAgentSystemPrompt({ ...request, settings }, run, iterations),
          iterCap: iterations,
          agentSessionId: agentTarget?.sessionId ?? null,
          askFileSessionId: request.askFileSource?.sessionId ?? null,
          askRunCommandAvailable: Boolean(request.askCommandTarget),
        },
        runTool,
        appendAssistantChunk: () => undefined,
        abortSignal: signal,
        ...(request.runtime ? { runtime: request.runtime } : {}),
      });
      return result.text || NO_OUTPUT_TEXT;
    } catch (error) {
      const message = errorMessage(error).slice(0, 240);
      appendAgentRuntimeEvent({ type: 'subagent', action: 'failed', detail: message, conversationId: request.conversationId });
      return `Error: Sub-agent execution failed: ${message}`;
    }
  };
}
