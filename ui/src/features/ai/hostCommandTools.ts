import { randomId } from '../../lib/randomId';
import { shellQuoteSingle } from '../../lib/shellWords';
import { readAgentSettings } from './agentSettings';
import { validateBashCommand } from './commandValidator';
import { backgroundLogPath, OLD_LOG_CLEANUP } from './commandWrapping';
import { isAskModeCommandAllowed } from './readOnlyCommands';
import { runOnSession } from './sessionExec';
import { createStoredTask, setTaskBackgroundProcess } from './tasks';
import { executeToolCommand, type ToolCommandContext } from './toolCommand';
import { commandTimeouts } from './turn/toolTimeouts';

export const ASK_MODE_BLOCKED = 'Error: This command is blocked in Ask mode. Ask mode is read-only — switch to Agent mode for write/delete operations.';
export const ASK_MODE_NO_TERMINAL = 'Tool run_command is not available because no connected terminal session matches this context.';

/** The folder the agent's commands start in for one turn; each foreground command moves it. */
export interface AgentFolder {
  current: string | null;
}

export interface RunCommandInput {
  command?: unknown;
  timeout?: unknown;
  run_in_background?: unknown;
  description?: unknown;
}

export interface RunCommandOptions {
  /** Whether the permission engine asked for a confirmation. */
  requireConfirmation: boolean;
  folder: AgentFolder;
  conversationId?: string;
  toolCallId?: string;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** The run, or its time-out once the race a little after the host's own ends, whichever comes first. */
async function withinTimeout<T>(run: Promise<T>, execMs: number, raceMs: number): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`Command timed out after ${execMs}ms`)), raceMs);
  });
  try {
    return await Promise.race([run, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

async function startInBackground(context: ToolCommandContext, input: RunCommandInput, options: RunCommandOptions, command: string): Promise<string> {
  const log = backgroundLogPath(randomId());
  try {
    await runOnSession(context.session.sessionId, OLD_LOG_CLEANUP, { silent: true, timeoutMs: 10000, signal: context.signal });
    const result = await executeToolCommand(context, { command, requireConfirmation: options.requireConfirmation, folder: options.folder.current, backgroundLog: log, toolCallId: options.toolCallId, toolName: 'run_command', toolInput: input as Record<string, unknown> });
    if (result.status !== 'approved') return result.text;
    const pid = result.text.trim();
    const description = text(input.description).trim();
    const settings = context.settings ?? readAgentSettings();
    const task =
      options.conversationId && settings.agentRuntime.tasksEnabled
        ? createStoredTask(options.conversationId, {
            subject: (description || command).slice(0, 120) || 'Background command',
            description: command,
            activeForm: `Running ${(description || command).slice(0, 80) || 'background command'}`,
            status: 'in_progress',
            metadata: { kind: 'background_command', command },
          })
        : undefined;
    if (task && options.conversationId) setTaskBackgroundProcess(options.conversationId, task.id, { pid, logPath: log, sessionId: context.session.sessionId });
    return `Command running in background with PID: ${pid}. Output is being written to: ${log}.${task ? ` Task: #${task.id}.` : ''}`;
  } catch (error) {
    return `Error starting background command: ${error instanceof Error ? error.message : String(error)}`;
  }
}

/** `run_command` on the agent's terminal session. */
export async function runAgentCommand(context: ToolCommandContext, input: RunCommandInput, options: RunCommandOptions): Promise<string> {
  const command = text(input.command).trim();
  const blocked = validateBashCommand(command);
  if (blocked !== undefined) return `Error: ${blocked}`;
  if (input.run_in_background === true) return startInBackground(context, input, options, command);
  // The model's time-out, else the Command timeout setting: the same one the pipeline waits for.
  const { execMs, raceMs } = commandTimeouts(input.timeout, (context.settings ?? readAgentSettings()).commandTimeoutSec);
  try {
    const run = executeToolCommand(context, { command, requireConfirmation: options.requireConfirmation, folder: options.folder.current, timeoutMs: execMs, toolCallId: options.toolCallId, toolName: 'run_command', toolInput: input as Record<string, unknown> });
    const result = await withinTimeout(run, execMs, raceMs);
    if (result.cwd) options.folder.current = result.cwd;
    return result.text;
  } catch (error) {
    return `Error: ${error instanceof Error ? error.message : String(error)}`;
  }
}

/** `list_directory` on the agent's session: never asks. */
export async function listAgentDirectory(context: ToolCommandContext, path: string, folder: AgentFolder): Promise<string> {
  const trimmed = path.trim();
  if (trimmed === '') return 'Error: path is required.';
  const result = await executeToolCommand(context, { command: `ls -la ${shellQuoteSingle(trimmed)}`, requireConfirmation: false, folder: folder.current, toolName: 'list_directory', toolInput: { path } });
  return result.text;
}

/** `run_command` in ask mode: readers only, never a card. */
export async function runAskModeCommand(context: ToolCommandContext | null, command: string, addCard: ToolCommandContext['addCard']): Promise<string> {
  const refuse = (output: string, sessionId: string | null) => {
    addCard({ kind: 'tool', command, output, status: 'error', sessionId, toolName: 'run_command', toolInput: { command } });
    return output;
  };
  if (!context) return refuse(ASK_MODE_NO_TERMINAL, null);
  if (!isAskModeCommandAllowed(command)) return refuse(ASK_MODE_BLOCKED, context.session.sessionId);
  const result = await executeToolCommand(context, { command, requireConfirmation: false, toolName: 'run_command', toolInput: { command } });
  return result.text;
}
