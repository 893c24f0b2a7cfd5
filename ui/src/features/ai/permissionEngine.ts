import { readAgentSettings, type AgentRuntimePermissionRule, type AgentSettings, isCommandAutoApproved, isCommandDenied } from './agentSettings';
import { allowedPatternMatches, deniedPatternMatches, isProjectLifecycleCommand } from './commandMatch';
import { hasDestructiveWord } from './commandSemantics';
import { validateBashCommand } from './commandValidator';
import { commandPathArguments, isOutsideDirectory, isProtectedPath, matchesReadDenyPattern, resolveForPolicy } from './permissionPaths';
import { ENGINE_READ_ONLY_PREFIXES, isReadOnlyCommandLine } from './readOnlyCommands';
import { splitCommands, tokenizeShell } from './shellTokens';

export type PermissionAction = 'allow' | 'ask' | 'deny';

export interface PermissionDecision {
  action: PermissionAction;
  reason: string;
  fingerprint: string;
  /** Set when an allow rests on a path rule: the caller resolves links of this path before it trusts the allow. */
  ruledPath?: string;
}

export interface PermissionRequest {
  conversationId?: string;
  toolName: string;
  toolInput: Record<string, unknown>;
  workingDirectory?: string;
  remoteHome?: string;
  settings?: AgentSettings;
}

const GLOBAL_KEY = '__global__';
const deniedByConversation = new Map<string, Set<string>>();

export function buildPermissionFingerprint(toolName: string, toolInput: unknown): string {
  return `${toolName}:${JSON.stringify(toolInput ?? {})}`;
}

export function recordDeniedPermission(conversationId: string | undefined, toolName: string, toolInput: unknown): void {
  const key = conversationId || GLOBAL_KEY;
  const denied = deniedByConversation.get(key) ?? new Set<string>();
  denied.add(buildPermissionFingerprint(toolName, toolInput));
  deniedByConversation.set(key, denied);
}

export function clearDeniedPermissions(conversationId?: string): void {
  deniedByConversation.delete(conversationId || GLOBAL_KEY);
}

// The tools whose own check answers before the rules do.
const TOOL_OWN_ALLOWS: Record<string, string> = {
  read_terminal_screen: 'Read-only terminal viewport access.',
  TodoWrite: 'Todo operations are always allowed.',
};

const ACTION_WEIGHT: Record<PermissionAction, number> = { deny: 3, ask: 2, allow: 1 };
const text = (value: unknown) => (typeof value === 'string' ? value : '');
const pathOf = (input: Record<string, unknown>) => text(input.path).trim() || text(input.file_path).trim();

function ruleApplies(rule: AgentRuntimePermissionRule, request: PermissionRequest): boolean {
  const value = rule.value.trim();
  if (value === '') return false;
  if (rule.scope === 'command_prefix') {
    if (request.toolName !== 'run_command') return false;
    const command = text(request.toolInput.command).trim();
    return rule.action === 'allow' ? allowedPatternMatches(command, value) : deniedPatternMatches(command, value);
  }
  const subject = pathOf(request.toolInput);
  if (subject === '') return false;
  // Both sides normalised, so `/srv/../root` is never under `/srv`.
  const path = resolveForPolicy(subject, request.workingDirectory, request.remoteHome);
  const prefix = resolveForPolicy(value, request.workingDirectory, request.remoteHome);
  return path === prefix || path.startsWith(prefix === '/' ? '/' : `${prefix}/`);
}

function matchingRule(request: PermissionRequest, rules: readonly AgentRuntimePermissionRule[]): AgentRuntimePermissionRule | undefined {
  return rules
    .filter((rule) => ruleApplies(rule, request))
    .sort((a, b) => b.value.trim().length - a.value.trim().length || ACTION_WEIGHT[b.action] - ACTION_WEIGHT[a.action])[0];
}

const TRAVERSING = new Set(['cd', 'rm', 'mv', 'cp', 'ln', 'pushd']);

function navigatesOut(command: string): boolean {
  const tokens = tokenizeShell(command);
  if (tokens === null) return command.includes('..');
  return splitCommands(tokens).some(({ command: { binary, args } }) => TRAVERSING.has(binary) && args.some((arg) => arg.includes('..')));
}

type Verdict = [PermissionAction, string];

function guardedPathVerdict(command: string, request: PermissionRequest, settings: AgentSettings): Verdict | undefined {
  const paths = commandPathArguments(command).map((arg) => resolveForPolicy(arg, request.workingDirectory, request.remoteHome));
  if (paths.some((path) => matchesReadDenyPattern(path, settings.fileReadDenyPatterns))) return ['deny', 'Command names a path that matches a file read deny pattern.'];
  if (paths.some((path) => isProtectedPath(path, request.workingDirectory, request.remoteHome))) return ['ask', 'Command touches a path protected by runtime policy.'];
  return undefined;
}

function commandVerdict(request: PermissionRequest, settings: AgentSettings): Verdict {
  const command = text(request.toolInput.command).trim();
  if (command === '') return ['deny', 'Command is empty.'];
  if (isCommandDenied(command, settings, deniedPatternMatches)) return ['deny', 'Command matches a deny rule.'];
  const mode = settings.agentRuntime.permissionMode;
  if (mode === 'bypass_permissions') return ['allow', 'Bypass permissions mode enabled.'];
  const blocked = validateBashCommand(command);
  if (blocked !== undefined) return ['ask', blocked];
  if (request.workingDirectory && navigatesOut(command)) return ['ask', 'Command navigates outside the current working directory.'];
  if (hasDestructiveWord(command)) return ['ask', 'Destructive command requires confirmation.'];
  const guarded = guardedPathVerdict(command, request, settings);
  if (guarded) return guarded;
  if (mode === 'accept_edits' && isProjectLifecycleCommand(command)) return ['allow', 'Project lifecycle command auto-approved in accept_edits mode.'];
  if (isCommandAutoApproved(command, settings, allowedPatternMatches, deniedPatternMatches) || isReadOnlyCommandLine(command, ENGINE_READ_ONLY_PREFIXES)) {
    return ['allow', 'Read-only command is auto-approved.'];
  }
  return ['ask', 'Command requires confirmation by runtime policy.'];
}

/** The checks every file tool shares; a verdict ends the evaluation, undefined lets the tool's own rule go on. */
function pathChecks(raw: string, request: PermissionRequest, required: boolean): { verdict?: Verdict; path: string } {
  if (raw === '') return required ? { verdict: ['deny', 'Path is required.'], path: '' } : { path: '' };
  if (raw.includes('\0')) return { verdict: ['deny', 'Path contains null byte.'], path: raw };
  const path = resolveForPolicy(raw, request.workingDirectory, request.remoteHome);
  return { path };
}

function readVerdict(request: PermissionRequest, settings: AgentSettings, required: boolean): Verdict {
  const raw = text(request.toolInput.file_path).trim() || text(request.toolInput.path).trim();
  const { verdict, path } = pathChecks(raw, request, required);
  if (verdict) return verdict;
  if (path === '') return ['allow', 'Read-only file access allowed.'];
  if (matchesReadDenyPattern(path, settings.fileReadDenyPatterns)) return ['deny', 'Path matches a file read deny pattern.'];
  if (isProtectedPath(path, request.workingDirectory, request.remoteHome)) return ['deny', 'Path is protected by runtime policy.'];
  if (isOutsideDirectory(path, request.workingDirectory)) return ['ask', 'Read is outside the current working directory.'];
  return ['allow', 'Read-only file access allowed.'];
}

function changeVerdict(request: PermissionRequest, settings: AgentSettings, kind: 'write' | 'remove'): Verdict {
  const raw = text(request.toolInput.file_path).trim() || text(request.toolInput.path).trim();
  const { verdict, path } = pathChecks(raw, request, true);
  if (verdict) return verdict;
  if (isProtectedPath(path, request.workingDirectory, request.remoteHome)) return ['deny', 'Path is protected by runtime policy.'];
  const mode = settings.agentRuntime.permissionMode;
  const outside = isOutsideDirectory(path, request.workingDirectory);
  if (kind === 'write') {
    if (mode === 'bypass_permissions' || mode === 'accept_edits' || settings.allowAll || settings.allowFileWrite) {
      return outside ? ['ask', 'Write is outside the current working directory.'] : ['allow', 'Write is allowed by runtime policy.'];
    }
    return ['ask', 'Writes require confirmation.'];
  }
  if (mode === 'bypass_permissions' || settings.allowAll || settings.allowFileRemove) {
    return outside ? ['ask', 'Removal is outside the current working directory.'] : ['allow', 'Removal is allowed by runtime policy.'];
  }
  return ['ask', 'Removals require confirmation.'];
}

function toolVerdict(request: PermissionRequest, settings: AgentSettings): Verdict {
  switch (request.toolName) {
    case 'run_command':
      return commandVerdict(request, settings);
    case 'read_file':
      return readVerdict(request, settings, true);
    case 'grep_files':
    case 'glob_files':
      // Searches read what they find: the same places are closed to them as to reads.
      return readVerdict(request, settings, false);
    case 'write_file':
    case 'str_replace':
      return changeVerdict(request, settings, 'write');
    case 'remove_file':
      return changeVerdict(request, settings, 'remove');
    default:
      return ['allow', 'No additional permission checks required.'];
  }
}

export function evaluateToolPermission(request: PermissionRequest): PermissionDecision {
  const settings = request.settings ?? readAgentSettings();
  const fingerprint = buildPermissionFingerprint(request.toolName, request.toolInput);
  const decide = (action: PermissionAction, reason: string, ruledPath?: string): PermissionDecision => ({ action, reason, fingerprint, ...(ruledPath ? { ruledPath } : {}) });
  if (deniedByConversation.get(request.conversationId || GLOBAL_KEY)?.has(fingerprint)) return decide('deny', 'This exact tool call was already denied in this conversation.');
  const own = TOOL_OWN_ALLOWS[request.toolName];
  if (own !== undefined) return decide('allow', `Layer 1 (tool-specific): ${own}`);
  const rule = matchingRule(request, settings.agentRuntime.permissionRules);
  if (rule) {
    const ruledPath = rule.scope === 'path_prefix' && rule.action === 'allow' ? resolveForPolicy(pathOf(request.toolInput), request.workingDirectory, request.remoteHome) : undefined;
    return decide(rule.action, `Matched runtime rule: ${rule.scope} ${rule.value}`, ruledPath);
  }
  const [action, reason] = toolVerdict(request, settings);
  return decide(action, reason);
}
