// The system text of one provider turn, rebuilt before each turn.
import { readAgentSettings } from '../agentSettings';
import { buildLegacySystemPrompt } from './legacyPrompt';
import type { BuildSystemNoteParams } from './promptTypes';
import { buildRuntimeSystemPrompt } from './runtimePrompt';

export function buildSystemNote(params: BuildSystemNoteParams, storage: Storage = localStorage): string | null {
  const settings = readAgentSettings(storage);
  const runtime = settings.agentRuntime;
  const sessionMemoryLines = params.getSessionMemoryLines();
  if (!runtime.enabled) {
    return buildLegacySystemPrompt({ ...params, enableTodoPlanning: settings.enableTodoPlanning, sessionMemoryLines });
  }
  const mode = params.agentSessionId ? 'agent' : params.askFileSessionId ? 'ask' : 'chat';
  const prompt = buildRuntimeSystemPrompt({
    mode,
    customInstructions: params.customInstructions,
    skillsInstructions: params.skillsInstructions,
    sessionContextNote: params.sessionContextNote,
    projectInstructions: params.projectInstructions,
    persistentMemoryNote: params.persistentMemoryNote,
    sessionMemoryLines,
    mcpToolsNote: params.mcpToolsNote,
    outputStyle: runtime.outputStyle,
    language: runtime.language,
    permissionMode: runtime.permissionMode,
    maxIterations: params.maxIterations,
    todoItems: params.todoItems,
    enableTodoPlanning: settings.enableTodoPlanning,
    modelId: params.modelId,
    date: params.date,
    askRunCommandAvailable: params.askRunCommandAvailable,
  });
  return params.baseSystemNote ? `${params.baseSystemNote}\n\n${prompt}` : prompt;
}
