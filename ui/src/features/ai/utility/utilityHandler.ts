// The tools that run beside the permission engine: the screen, the web, notes, questions, thinking,
// MCP, sub-agents and the project's instructions. Declines (undefined) every other name.
import { readSessionScreen } from '../../../services/terminalSessions';
import type { ProviderId } from '../../../types/aiConversation';
import type { AgentPermissionMode, PendingQuestion, SubAgentRequest } from '../../../types/aiRuntime';
import type { AgentSettings } from '../agentSettings';
import type { CommandSession } from '../toolCommand';
import type { ContextSource } from '../toolTargets';
import { readAgentsFile } from './agentsFile';
import { listResources, mcpCall, readResource } from './mcpTools';
import { askQuestionTool } from './questionTool';
import { fetchUrl, webSearch } from './webTools';

export interface UtilityToolDeps {
  agentTarget?: CommandSession | null;
  askFileSource?: ContextSource | null;
  appendSessionMemory?: (line: string) => void;
  appendPersistentMemory?: (note: string) => void;
  openBrowserTab?: (url: string) => void;
  askQuestion?: (question: PendingQuestion) => Promise<string>;
  spawnSubAgent?: (request: SubAgentRequest) => Promise<string>;
  abortSignal?: AbortSignal;
  provider?: ProviderId;
  providerModelId?: string;
  /** The runner's working folder. */
  agentCwd: () => string | null;
  settings: () => AgentSettings;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const MODES: readonly AgentPermissionMode[] = ['default', 'accept_edits', 'bypass_permissions'];
const SUB_AGENT_NAMES = new Set(['spawn_agent', 'Task', 'SendMessage']);

function readTerminalScreen(input: Record<string, unknown>, deps: UtilityToolDeps): string {
  const sessionId = deps.agentTarget?.sessionId ?? deps.askFileSource?.sessionId;
  if (!sessionId) return 'Error: no active terminal session for read_terminal_screen.';
  const screen = readSessionScreen(sessionId, input.include_scrollback === true);
  if (screen === null) return 'Error: terminal panel is not mounted — cannot read screen content.';
  return screen.trim() === '' ? '(Terminal screen is empty)' : screen;
}

function rememberNote(input: Record<string, unknown>, deps: UtilityToolDeps): string {
  const note = text(input.note).trim();
  if (!note) return 'Error: note is required.';
  deps.appendSessionMemory?.(`(remembered) ${note.slice(0, 500)}`);
  deps.appendPersistentMemory?.(note);
  return 'Note saved for this conversation and remembered for future sessions.';
}

export function subAgentRequest(input: Record<string, unknown>, toolCallId?: string): SubAgentRequest {
  const prompt = text(input.prompt).trim();
  const description = text(input.description).trim();
  const mode = MODES.find((entry) => entry === input.mode) ?? 'default';
  const extras = Object.fromEntries((['model', 'name', 'team_name', 'isolation', 'cwd'] as const).filter((key) => typeof input[key] === 'string').map((key) => [key, input[key] as string]));
  return { task: description ? `${description}\n\n${prompt}` : prompt, mode, ...extras, ...(toolCallId ? { toolCallId } : {}) };
}

async function spawnAgent(input: Record<string, unknown>, deps: UtilityToolDeps, toolCallId?: string): Promise<string> {
  const prompt = text(input.prompt).trim();
  if (!prompt) return 'Error: prompt is required.';
  if (!deps.spawnSubAgent) return 'Error: spawn_agent is not supported in this context.';
  try {
    const answer = await deps.spawnSubAgent(subAgentRequest(input, toolCallId));
    if (input.run_in_background !== true) return answer;
    return `Agent spawned in background to execute: ${text(input.description).trim() || prompt.slice(0, 50)}... You will be notified when it completes.`;
  } catch (error) {
    return `Error: sub-agent failed — ${error instanceof Error ? error.message : String(error)}`;
  }
}

async function linterErrors(deps: UtilityToolDeps): Promise<string> {
  const folder = deps.agentCwd() ?? deps.agentTarget?.cwdHint ?? '.';
  const reply = await window.api.util.getLinterErrors(folder);
  return reply?.errors || '(no linter errors)';
}

/** The answer of a utility tool, or undefined for a name that is not one. */
export async function handleUtilityTool(name: string, input: Record<string, unknown>, deps: UtilityToolDeps, toolCallId?: string): Promise<string | undefined> {
  if (SUB_AGENT_NAMES.has(name)) return spawnAgent(input, deps, toolCallId);
  switch (name) {
    case 'read_terminal_screen':
      return readTerminalScreen(input, deps);
    case 'web_search':
      return webSearch(input, deps);
    case 'fetch_url':
      return fetchUrl(input, deps);
    case 'remember_session_note':
      return rememberNote(input, deps);
    case 'ask_question':
      return askQuestionTool(input, deps);
    case 'think':
      return text(input.thought).trim() || '(thinking completed)';
    case 'mcp_call':
      return mcpCall(input, deps.settings().mcpServers);
    case 'ListMcpResources':
      return listResources(input, deps.settings().mcpServers);
    case 'ReadMcpResource':
      return readResource(input, deps.settings().mcpServers);
    case 'read_agents_file':
      return readAgentsFile(deps);
    case 'get_linter_errors':
      return linterErrors(deps);
    default:
      return undefined;
  }
}
