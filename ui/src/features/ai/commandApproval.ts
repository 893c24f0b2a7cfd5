import { readAgentSettings, type AgentSettings, isCommandAutoApproved, isCommandDenied, shouldAutoApproveFileRemove } from './agentSettings';
import { isRemoveCommand } from './commandSemantics';
import { commandPathArguments, isProtectedPath, matchesReadDenyPattern, resolveForPolicy } from './permissionPaths';
import { isSafeCommand } from './readOnlyCommands';
import { splitCommands, tokenizeShell } from './shellTokens';

export interface CommandApprovalContext {
  settings?: AgentSettings;
  workingDirectory?: string;
  remoteHome?: string;
}

/** Whether a command names a protected place or one the read deny patterns close, wherever it stands in the line. */
export function commandTouchesGuardedPath(command: string, context: CommandApprovalContext = {}): boolean {
  const settings = context.settings ?? readAgentSettings();
  return commandPathArguments(command).some((arg) => {
    const path = resolveForPolicy(arg, context.workingDirectory, context.remoteHome);
    return matchesReadDenyPattern(path, settings.fileReadDenyPatterns) || isProtectedPath(path, context.workingDirectory, context.remoteHome);
  });
}

const REMOVERS = new Set(['rm', 'rmdir', 'unlink']);

/** A line whose every command removes and nothing else, so the removal setting may speak for all of it. */
function onlyRemoves(command: string): boolean {
  const tokens = tokenizeShell(command.trim());
  if (tokens === null || !isRemoveCommand(command)) return false;
  return splitCommands(tokens).every(({ command: { binary, args }, words, redirects }) => {
    if (redirects.length > 0 || words.length - args.length > 1) return false;
    return REMOVERS.has(binary) || (binary === 'find' && args.includes('-delete') && !args.some((arg) => /^-(exec|execdir|ok|okdir|fprint.*|fls)$/.test(arg)));
  });
}

/**
 * Whether the executor may run a command that asks for confirmation without showing a card: never when
 * a denied pattern or a guarded path is in it; a removal only when the settings approve removals;
 * anything else when an allowed pattern covers it or it only reads.
 */
export function runsWithoutCard(command: string, context: CommandApprovalContext = {}): boolean {
  const settings = context.settings ?? readAgentSettings();
  if (isCommandDenied(command, settings) || commandTouchesGuardedPath(command, { ...context, settings })) return false;
  if (isRemoveCommand(command)) return onlyRemoves(command) && shouldAutoApproveFileRemove(settings);
  return isCommandAutoApproved(command, settings) || isSafeCommand(command);
}
