import { getAgentSessionCwd, setAgentSessionCwd } from '../../services/terminalSessions';
import type { ExecResult } from '../../types/api';
import type { ToolCallControl, ToolDisplayMsg } from '../../types/aiConversation';
import { readAgentSettings, type AgentSettings } from './agentSettings';
import { askCommandConfirmation } from './approvalQueue';
import { runsWithoutCard } from './commandApproval';
import { detectBlockedSleepPattern, getDestructiveCommandWarning, interpretCommandResult, isSilentBashCommand } from './commandSemantics';
import { validateBashCommand } from './commandValidator';
import { CWD_MARKER, failedFolderChange, isSafeCwd, needsMarker, readMarker, unusableFolder, wrapBackgroundCommand, wrapForegroundCommand } from './commandWrapping';
import { toolCard } from './toolCards';
import { cleanExecOutput, runOnSession, type SessionExecReply } from './sessionExec';
import { shellQuoteSingle } from '../../lib/shellWords';

export const USER_CANCELLED_COMMAND = 'User cancelled the command.';
export const USER_CANCELLED_OPERATION = 'User cancelled the operation.';

/** The session a host tool runs on. */
export interface CommandSession {
  sessionId: string;
  hostLabel: string;
  cwdHint?: string | null;
}

export interface ToolCommandContext {
  session: CommandSession;
  /** Puts a tool card into the conversation. */
  addCard: (card: ToolDisplayMsg) => void;
  settings?: AgentSettings;
  remoteHome?: string;
  signal?: AbortSignal;
  /** The call's time-out wrapper, so that waiting on a card is not tool time. */
  control?: ToolCallControl;
}

export interface ToolCommandRequest {
  /** The model's command, as every check and card sees it. */
  command: string;
  requireConfirmation: boolean;
  /** The folder to start in; the session's agent folder, else its hint, when absent. */
  folder?: string | null;
  /** Starts the command detached, its output in this log. */
  backgroundLog?: string;
  timeoutMs?: number;
  toolCallId?: string;
  toolName?: string;
  toolInput?: Record<string, unknown>;
}

export interface ToolCommandResult {
  text: string;
  status: ToolDisplayMsg['status'];
  /** The command's exit status, when it ran to its end. */
  code?: number;
  /** The folder the command ended in. */
  cwd?: string;
}

const PERMISSION_FAILURE = /permission denied|operation not permitted|must be root|are you root|requires root|only root/i;
const SUDO_PASSWORD = /sudo: (a password is required|a terminal is required|no tty present)/i;
export const SUDO_PASSWORD_TEXT = 'Error: sudo on this host asks for a password, and the agent never types one. Run the command yourself in the terminal, or let this user run it without a password.';
export const NEEDS_ROOT_WARNING = 'Needs root: the command failed for lack of permission. Run it again with sudo?';

// Only a command whose channel never opened may be sent again: one that timed out or was cut may have run.
const NEVER_STARTED = ['Not connected'];
const RETRY_DELAY_MS = 2000;

const hideMarker = (reply: ExecResult): ExecResult => (reply.stdout?.includes(CWD_MARKER) ? { ...reply, stdout: readMarker(reply.stdout).output } : reply);
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function execOnce(context: ToolCommandContext, sent: string, display: string, timeoutMs: number): Promise<SessionExecReply> {
  const { sessionId } = context.session;
  const options = { display, timeoutMs, signal: context.signal, shownReply: hideMarker };
  const reply = await runOnSession(sessionId, sent, options);
  if (!('error' in reply) || !NEVER_STARTED.some((text) => reply.error.startsWith(text))) return reply;
  await sleep(RETRY_DELAY_MS);
  const probe = await runOnSession(sessionId, 'echo ok', { silent: true, timeoutMs: 5000, signal: context.signal });
  return 'error' in probe ? reply : runOnSession(sessionId, sent, options);
}

interface Outcome {
  output: string;
  code?: number;
  cwd?: string;
  error?: string;
}

async function runWrapped(context: ToolCommandContext, request: ToolCommandRequest, command: string, folder: string | undefined): Promise<Outcome> {
  const sent = request.backgroundLog ? wrapBackgroundCommand(command, request.backgroundLog, folder) : wrapForegroundCommand(command, folder);
  const timeoutMs = request.timeoutMs ?? (context.settings ?? readAgentSettings()).commandTimeoutSec * 1000;
  const reply = await execOnce(context, sent, command, timeoutMs);
  if ('error' in reply) return { output: `Error: ${reply.error}`, error: reply.error };
  if (request.backgroundLog) return { output: reply.output, code: reply.code };
  // Without the marker the command ends where it started: in the folder, once the change to it worked.
  if (!needsMarker(command)) return { output: reply.output, code: reply.code, ...(folder && isSafeCwd(folder) && !failedFolderChange(reply.reply.stderr, reply.code) ? { cwd: folder } : {}) };
  // The marker ends stdout; stderr comes after it in the joined text, so it is read from stdout alone.
  const marked = readMarker(reply.reply.stdout ?? '');
  const output = cleanExecOutput({ ...reply.reply, stdout: marked.output });
  return { output, code: marked.code ?? reply.code, ...(marked.cwd ? { cwd: marked.cwd } : {}) };
}

function card(context: ToolCommandContext, request: ToolCommandRequest, output: string, status: ToolDisplayMsg['status']): void {
  context.addCard(toolCard(context.session.sessionId, request, request.command, output, status));
}

/** Asks to run a command that failed for lack of rights again under `sudo -n`; never automatic. */
async function retryAsRoot(context: ToolCommandContext, request: ToolCommandRequest, folder: string | undefined, failed: Outcome): Promise<Outcome> {
  const rootCommand = `sudo -n -- sh -c ${shellQuoteSingle(request.command)}`;
  const approved = await askCommandConfirmation({ command: rootCommand, sessionId: context.session.sessionId, hostLabel: context.session.hostLabel, warning: NEEDS_ROOT_WARNING, needsRoot: true }, context.control, context.signal);
  if (!approved) return failed;
  const outcome = await runWrapped(context, request, rootCommand, folder);
  return outcome.code !== 0 && SUDO_PASSWORD.test(outcome.output) ? { output: SUDO_PASSWORD_TEXT, error: 'sudo needs a password' } : outcome;
}

/**
 * Runs a command of a host tool: the checks, the approval card when one is needed, the folder and
 * marker around the command, the "needs root" step, and the tool card of its outcome.
 */
export async function executeToolCommand(context: ToolCommandContext, request: ToolCommandRequest): Promise<ToolCommandResult> {
  const { sessionId } = context.session;
  const settings = context.settings ?? readAgentSettings();
  const command = request.command.trim();
  const folder = request.folder || getAgentSessionCwd(sessionId) || context.session.cwdHint || undefined;
  const fail = (text: string): ToolCommandResult => {
    card(context, request, text, 'error');
    return { text, status: 'error' };
  };
  const blocked = validateBashCommand(command);
  if (blocked !== undefined) return fail(`Error: ${blocked}`);
  const sleepBlock = detectBlockedSleepPattern(command);
  if (sleepBlock !== undefined) {
    return fail(`Error: Blocked: ${sleepBlock}. Run blocking commands in the background or use a different tool. If you genuinely need a delay, keep it under 2 seconds.`);
  }
  const badFolder = folder === undefined ? undefined : unusableFolder(folder);
  if (badFolder !== undefined) return fail(badFolder);
  if (request.requireConfirmation && !runsWithoutCard(command, { settings, workingDirectory: folder, remoteHome: context.remoteHome })) {
    const warning = getDestructiveCommandWarning(command);
    const approved = await askCommandConfirmation({ command, sessionId, hostLabel: context.session.hostLabel, ...(warning ? { warning } : {}) }, context.control, context.signal);
    if (!approved) {
      card(context, request, USER_CANCELLED_COMMAND, 'cancelled');
      return { text: USER_CANCELLED_COMMAND, status: 'cancelled' };
    }
  }
  let outcome = await runWrapped(context, { ...request, command }, command, folder);
  const deniedRights = outcome.error === undefined && outcome.code !== 0 && !request.backgroundLog && !/^sudo\b/.test(command) && PERMISSION_FAILURE.test(outcome.output);
  if (deniedRights) outcome = await retryAsRoot(context, { ...request, command }, folder, outcome);
  if (outcome.cwd) setAgentSessionCwd(sessionId, outcome.cwd);
  if (outcome.error !== undefined) return { ...fail(outcome.output) };
  const code = outcome.code ?? 0;
  const meaning = interpretCommandResult(command, code);
  const shown = outcome.output === '' && !meaning.isError && isSilentBashCommand(command) ? '(No output)' : outcome.output || (code !== 0 ? '(no output)' : '');
  const text = meaning.message && code !== 0 ? `${shown}\n${meaning.message}` : shown;
  const status = meaning.isError ? 'error' : 'approved';
  card(context, request, text, status);
  return { text, status, code, ...(outcome.cwd ? { cwd: outcome.cwd } : {}) };
}
