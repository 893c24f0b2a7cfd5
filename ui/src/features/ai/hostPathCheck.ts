// Links on the host can make a path that looks allowed lead somewhere else: before a call that the
// engine let through on its path runs, the host resolves the path and the call is judged again on
// where it leads.
import { shellQuoteSingle } from '../../lib/shellWords';
import { evaluateToolPermission, type PermissionDecision, type PermissionRequest } from './permissionEngine';
import { resolveForPolicy } from './permissionPaths';
import { hostPathWord } from './searchScripts';
import { runOnSession } from './sessionExec';

const READERS = new Set(['read_file', 'grep_files', 'glob_files']);
const RESOLVE_TIMEOUT_MS = 5000;

export interface PathToResolve {
  /** The path as the engine judged it. */
  path: string;
  /** The allow came from a path rule: only where that rule reaches may run without a card. */
  fromRule: boolean;
}

export type ResolvedVerdict = { action: 'run'; resolved?: string } | { action: 'deny' | 'ask'; reason: string };

const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

/** The path a decision rests on, when the host could make it mean another place. */
export function pathToResolve(request: PermissionRequest, decision: PermissionDecision): PathToResolve | undefined {
  if (decision.action === 'deny') return undefined;
  if (decision.ruledPath) return decision.action === 'allow' ? { path: decision.ruledPath, fromRule: true } : undefined;
  const raw = text(request.toolInput.path) || text(request.toolInput.file_path);
  if (!READERS.has(request.toolName) || raw === '') return undefined;
  return { path: resolveForPolicy(raw, request.workingDirectory, request.remoteHome), fromRule: false };
}

/** The path with every link followed (`realpath -m`: missing parts allowed), or undefined when the host cannot tell. */
export async function resolveOnHost(sessionId: string, path: string, folder: string | null | undefined, signal?: AbortSignal): Promise<string | undefined> {
  const start = folder ? `cd -- ${shellQuoteSingle(folder)} 2>/dev/null; ` : '';
  const reply = await runOnSession(sessionId, `${start}realpath -m -- ${hostPathWord(path)}`, { silent: true, timeoutMs: RESOLVE_TIMEOUT_MS, signal });
  if ('error' in reply || reply.code !== 0) return undefined;
  const line = reply.output.split('\n')[0]?.trim() ?? '';
  return line.startsWith('/') ? line : undefined;
}

/**
 * The call judged on where its path leads: a deny there denies; an allow that rested on a rule runs
 * without a card only when the rule still covers the resolved place, and asks when the host could not say.
 */
export function judgeResolvedPath(request: PermissionRequest, target: PathToResolve, resolved: string | undefined): ResolvedVerdict {
  if (resolved === undefined) return target.fromRule ? { action: 'ask', reason: `"${target.path}" could not be resolved on the host.` } : { action: 'run' };
  if (resolved === target.path) return { action: 'run', resolved };
  const again = evaluateToolPermission({ ...request, toolInput: { ...request.toolInput, path: resolved, file_path: resolved } });
  const leads = `"${target.path}" leads to ${resolved} on the host`;
  if (again.action === 'deny') return { action: 'deny', reason: `${leads}: ${again.reason}` };
  if (again.action === 'ask' && target.fromRule) return { action: 'ask', reason: `${leads}, which the rule does not cover.` };
  return { action: 'run', resolved };
}
