import { AGENT_SETTINGS_KEY } from '../../lib/prefChangeTracking';
import { randomId } from '../../lib/randomId';
import type { AgentPermissionMode } from '../../types/aiRuntime';
import { allowedPatternMatches, deniedPatternMatches } from './commandMatch';

export { AGENT_SETTINGS_KEY };
export const AGENT_SETTINGS_CHANGED_EVENT = 'vantrel-agent-settings-changed';

export type OutputStyle = 'default' | 'concise' | 'explanatory' | 'detailed' | 'technical';
export type RetryPolicy = 'safe_once' | 'safe_twice' | 'never';
export type DiagnosticsVerbosity = 'minimal' | 'standard' | 'verbose';

export interface AgentRuntimePermissionRule {
  id: string;
  action: 'allow' | 'deny' | 'ask';
  scope: 'command_prefix' | 'path_prefix';
  value: string;
}

export interface McpServer {
  id: string;
  name: string;
  url: string;
  enabled: boolean;
  description?: string;
}

export interface AgentSkill {
  id: string;
  name: string;
  description: string;
  instructions: string;
  enabled: boolean;
  workspaceIds: string[];
}

export interface AgentRuntimeSettings {
  enabled: boolean;
  permissionMode: AgentPermissionMode;
  outputStyle: OutputStyle;
  language: string;
  hooksEnabled: boolean;
  tasksEnabled: boolean;
  statusLineEnabled: boolean;
  retryPolicy: RetryPolicy;
  diagnosticsVerbosity: DiagnosticsVerbosity;
  permissionRules: AgentRuntimePermissionRule[];
  unattendedMode: boolean;
}

export interface AgentSettings {
  allowAll: boolean;
  allowFileWrite: boolean;
  allowFileRemove: boolean;
  allowedPatterns: string[];
  deniedPatterns: string[];
  fileReadDenyPatterns: string[];
  maxIterations: number;
  commandTimeoutSec: number;
  customInstructions: string;
  enableTodoPlanning: boolean;
  maxOutputChars: number;
  verboseToolOutput: boolean;
  autoCompactThreshold: number;
  notifyOnComplete: boolean;
  skills: AgentSkill[];
  mcpServers: McpServer[];
  agentRuntime: AgentRuntimeSettings;
}

export function defaultAgentSettings(): AgentSettings {
  return {
    allowAll: false,
    allowFileWrite: false,
    allowFileRemove: false,
    allowedPatterns: [],
    deniedPatterns: [],
    fileReadDenyPatterns: [],
    maxIterations: 500,
    commandTimeoutSec: 120,
    customInstructions: '',
    enableTodoPlanning: true,
    maxOutputChars: 20000,
    verboseToolOutput: false,
    autoCompactThreshold: 0,
    notifyOnComplete: false,
    skills: [],
    mcpServers: [],
    agentRuntime: {
      enabled: true,
      permissionMode: 'default',
      outputStyle: 'concise',
      language: 'auto',
      hooksEnabled: false,
      tasksEnabled: true,
      statusLineEnabled: true,
      retryPolicy: 'safe_once',
      diagnosticsVerbosity: 'standard',
      permissionRules: [],
      unattendedMode: false,
    },
  };
}

type Loose = Record<string, unknown>;

const isObject = (value: unknown): value is Loose => typeof value === 'object' && value !== null && !Array.isArray(value);
const text = (value: unknown) => (typeof value === 'string' ? value : '');
const present = <T>(value: unknown, fallback: T): T => (value === undefined || value === null ? fallback : (value as T));
const oneOf = <T extends string>(value: unknown, allowed: readonly T[], fallback: T): T => (allowed.includes(value as T) ? (value as T) : fallback);
const objects = (value: unknown): Loose[] => (Array.isArray(value) ? value.filter(isObject) : []);

function runtimeOf(stored: Loose): AgentRuntimeSettings {
  const defaults = defaultAgentSettings().agentRuntime;
  // Records written before the runtime had its name keep it under `claudeCompat`.
  const raw = isObject(stored.agentRuntime) ? stored.agentRuntime : isObject(stored.claudeCompat) ? stored.claudeCompat : {};
  return {
    enabled: present(raw.enabled, defaults.enabled),
    permissionMode: oneOf(raw.permissionMode, ['default', 'accept_edits', 'bypass_permissions'], defaults.permissionMode),
    outputStyle: oneOf(raw.outputStyle, ['default', 'concise', 'explanatory', 'detailed', 'technical'], defaults.outputStyle),
    language: typeof raw.language === 'string' ? raw.language : defaults.language,
    hooksEnabled: present(raw.hooksEnabled, defaults.hooksEnabled),
    tasksEnabled: present(raw.tasksEnabled, defaults.tasksEnabled),
    statusLineEnabled: present(raw.statusLineEnabled, defaults.statusLineEnabled),
    retryPolicy: oneOf(raw.retryPolicy, ['safe_once', 'safe_twice', 'never'], defaults.retryPolicy),
    diagnosticsVerbosity: oneOf(raw.diagnosticsVerbosity, ['minimal', 'standard', 'verbose'], defaults.diagnosticsVerbosity),
    permissionRules: objects(raw.permissionRules)
      .filter((rule) => ['allow', 'deny', 'ask'].includes(rule.action as string) && ['command_prefix', 'path_prefix'].includes(rule.scope as string) && typeof rule.value === 'string')
      .map((rule) => ({ id: typeof rule.id === 'string' ? rule.id : randomId(), action: rule.action, scope: rule.scope, value: rule.value }) as AgentRuntimePermissionRule),
    unattendedMode: raw.unattendedMode === true,
  };
}

/** Any stored record, also an older or damaged one, as a whole settings record. */
export function normalizeAgentSettings(stored: unknown): AgentSettings {
  const defaults = defaultAgentSettings();
  if (!isObject(stored)) return defaults;
  const list = (value: unknown) => (Array.isArray(value) ? (value as string[]) : []);
  const number = (value: unknown, fallback: number) => (typeof value === 'number' ? value : fallback);
  return {
    allowAll: present(stored.allowAll, defaults.allowAll),
    allowFileWrite: present(stored.allowFileWrite, defaults.allowFileWrite),
    allowFileRemove: present(stored.allowFileRemove, defaults.allowFileRemove),
    allowedPatterns: list(stored.allowedPatterns),
    deniedPatterns: list(stored.deniedPatterns),
    fileReadDenyPatterns: list(stored.fileReadDenyPatterns),
    maxIterations: number(stored.maxIterations, defaults.maxIterations),
    commandTimeoutSec: number(stored.commandTimeoutSec, defaults.commandTimeoutSec),
    customInstructions: text(stored.customInstructions),
    enableTodoPlanning: present(stored.enableTodoPlanning, defaults.enableTodoPlanning),
    maxOutputChars: number(stored.maxOutputChars, defaults.maxOutputChars),
    verboseToolOutput: present(stored.verboseToolOutput, defaults.verboseToolOutput),
    autoCompactThreshold: number(stored.autoCompactThreshold, defaults.autoCompactThreshold),
    notifyOnComplete: present(stored.notifyOnComplete, defaults.notifyOnComplete),
    skills: objects(stored.skills)
      .map((skill) => ({
        id: typeof skill.id === 'string' ? skill.id : randomId(),
        name: text(skill.name),
        description: text(skill.description),
        instructions: text(skill.instructions),
        enabled: skill.enabled === true,
        workspaceIds: Array.isArray(skill.workspaceIds) ? skill.workspaceIds.filter((id): id is string => typeof id === 'string') : [],
      }))
      .filter((skill) => skill.name && skill.instructions),
    mcpServers: objects(stored.mcpServers)
      .map((server) => ({
        id: typeof server.id === 'string' ? server.id : randomId(),
        name: text(server.name),
        url: text(server.url),
        enabled: server.enabled === true,
        ...(typeof server.description === 'string' ? { description: server.description } : {}),
      }))
      .filter((server) => server.name && server.url),
    agentRuntime: runtimeOf(stored),
  };
}

/** Read fresh at every use, so a change in the settings page counts at once. */
export function readAgentSettings(storage: Storage = localStorage): AgentSettings {
  try {
    const raw = storage.getItem(AGENT_SETTINGS_KEY);
    return raw === null ? defaultAgentSettings() : normalizeAgentSettings(JSON.parse(raw));
  } catch {
    return defaultAgentSettings();
  }
}

export function saveAgentSettings(settings: AgentSettings, storage: Storage = localStorage, events: EventTarget = window): void {
  storage.setItem(AGENT_SETTINGS_KEY, JSON.stringify(settings));
  events.dispatchEvent(new Event(AGENT_SETTINGS_CHANGED_EVENT));
}

/** Whether a command falls under a pattern. */
export type CommandMatcher = (command: string, pattern: string) => boolean;

export const prefixMatcher: CommandMatcher = (command, pattern) => command === pattern || command.startsWith(`${pattern} `);

// A blank pattern or rule stays in the record to be filled in, and matches nothing meanwhile.
function anyMatches(command: string, patterns: readonly string[], matches: CommandMatcher): boolean {
  const trimmed = command.trim();
  return patterns.some((pattern) => pattern.trim() !== '' && matches(trimmed, pattern.trim()));
}

export function ruleMatches(rule: AgentRuntimePermissionRule, subject: string, matches: CommandMatcher = prefixMatcher): boolean {
  return anyMatches(subject, [rule.value], matches);
}

/** Denied patterns catch any one command of the line, behind wrappers too. */
export function isCommandDenied(command: string, settings: AgentSettings = readAgentSettings(), denies: CommandMatcher = deniedPatternMatches): boolean {
  return anyMatches(command, settings.deniedPatterns, denies);
}

/** Allowed patterns cover a line only when it is the pattern followed by plain words. */
export function isCommandAutoApproved(
  command: string,
  settings: AgentSettings = readAgentSettings(),
  allows: CommandMatcher = allowedPatternMatches,
  denies: CommandMatcher = deniedPatternMatches,
): boolean {
  if (isCommandDenied(command, settings, denies)) return false;
  return settings.allowAll || anyMatches(command, settings.allowedPatterns, allows);
}

export function shouldAutoApproveFileWrite(settings: AgentSettings = readAgentSettings()): boolean {
  const mode = settings.agentRuntime.permissionMode;
  return settings.allowAll || settings.allowFileWrite || mode === 'bypass_permissions' || mode === 'accept_edits';
}

/** Accepting edits does not cover removals. */
export function shouldAutoApproveFileRemove(settings: AgentSettings = readAgentSettings()): boolean {
  return settings.allowAll || settings.allowFileRemove || settings.agentRuntime.permissionMode === 'bypass_permissions';
}

export function getEnabledSkillsInstructions(workspaceId?: string, settings: AgentSettings = readAgentSettings()): string {
  return settings.skills
    .filter((skill) => skill.enabled && (workspaceId === undefined || skill.workspaceIds.length === 0 || skill.workspaceIds.includes(workspaceId)))
    .map((skill) => `**Skill: ${skill.name}**\n${skill.instructions}`)
    .join('\n\n');
}
