// The master list of tools, the lookup by name or alias, the per-mode definitions and the
// validation of one call.
import type { z } from 'zod';
import type { ToolContract, LegacyToolDef } from './toolContract';
import {
  globFilesTool, grepFilesTool, listDirectoryTool, readFileTool, readTerminalScreenTool, removeFileTool, runCommandTool,
  spawnAgentTool, strReplaceTool, writeFileTool,
} from './hostTools';
import {
  askQuestionTool, fetchUrlTool, getLinterErrorsTool, listMcpResourcesTool, mcpCallTool, readAgentsFileTool, readMcpResourceTool,
  rememberSessionNoteTool, sleepTool, taskCreateTool, taskGetTool, taskListTool, taskOutputTool, taskStopTool, taskUpdateTool,
  thinkTool, todoWriteTool, toolSearchTool, webSearchTool,
} from './utilityTools';

export const ALL_TOOLS: readonly ToolContract[] = [
  listDirectoryTool, runCommandTool, removeFileTool, readFileTool, readTerminalScreenTool, globFilesTool, grepFilesTool,
  strReplaceTool, writeFileTool, spawnAgentTool, webSearchTool, fetchUrlTool, readAgentsFileTool, getLinterErrorsTool,
  rememberSessionNoteTool, askQuestionTool, thinkTool, todoWriteTool, mcpCallTool, sleepTool, toolSearchTool, taskCreateTool,
  taskGetTool, taskListTool, taskUpdateTool, taskOutputTool, taskStopTool, listMcpResourcesTool, readMcpResourceTool,
];

export const AGENT_CORE_NAMES: readonly string[] = [
  'list_directory', 'run_command', 'remove_file', 'read_file', 'read_terminal_screen', 'glob_files', 'grep_files', 'str_replace',
  'write_file', 'spawn_agent',
];
export const UTILITY_NAMES: readonly string[] = [
  'web_search', 'fetch_url', 'read_agents_file', 'get_linter_errors', 'remember_session_note', 'ask_question', 'think', 'TodoWrite',
  'mcp_call', 'Sleep', 'ToolSearch', 'TaskCreate', 'TaskGet', 'TaskList', 'TaskUpdate', 'TaskOutput', 'TaskStop', 'ListMcpResources',
  'ReadMcpResource',
];
export const ASK_NAMES: readonly string[] = ['read_file', 'list_directory', 'run_command', 'glob_files', 'grep_files'];

const byName = new Map<string, ToolContract>();
for (const tool of ALL_TOOLS) {
  byName.set(tool.name, tool);
  for (const alias of tool.aliases) byName.set(alias, tool);
}

export const getAllTools = (): readonly ToolContract[] => ALL_TOOLS;
export const getToolByName = (name: string): ToolContract | undefined => byName.get(name);
/** The canonical name of a tool name or alias; other names pass unchanged. */
export const canonicalToolName = (name: string): string => byName.get(name)?.name ?? name;
export const isToolIdempotent = (name: string): boolean => byName.get(name)?.idempotent ?? false;
export const isToolMutative = (name: string): boolean => byName.get(name)?.mutative ?? false;

export function isToolConcurrencySafe(name: string): boolean {
  const tool = byName.get(name);
  if (!tool) return false;
  try {
    return tool.isConcurrencySafe({});
  } catch {
    return false;
  }
}

function defsFor(names: readonly string[]): LegacyToolDef[] {
  return ALL_TOOLS.filter((tool) => names.includes(tool.name)).flatMap((tool) => [tool.toLegacyDef(), ...tool.toAliasDefs()]);
}

export const getToolDefsForMode = (mode: 'agent' | 'ask'): LegacyToolDef[] => defsFor(mode === 'agent' ? AGENT_CORE_NAMES : ASK_NAMES);
export const getUtilityToolDefs = (): LegacyToolDef[] => defsFor(UTILITY_NAMES);

function schemaErrorText(name: string, error: z.ZodError): string {
  const [issue] = error.issues;
  if (!issue) return `Validation error for "${name}": invalid input.`;
  return `Validation error for "${name}": ${issue.message} (at ${issue.path.map(String).join('.')})`;
}

/** Null when the call may run (or no tool has the name: the runner answers those); else the error text. */
export function validateToolInput(name: string, input: Record<string, unknown>): string | null {
  const tool = byName.get(name);
  if (!tool) return null;
  const parsed = tool.inputSchema.safeParse(input);
  if (!parsed.success) return schemaErrorText(name, parsed.error);
  const verdict = tool.validateInput(parsed.data as Record<string, unknown>);
  return verdict.result ? null : verdict.message;
}
