import { plainOutputText } from '../../lib/escapeSequences';
import { commandEcho, resultEcho } from '../../services/commandEcho';
import { writeLocalTerminalTranscript } from '../../services/terminalSessions';
import type { ExecResult } from '../../types/api';

export const SESSION_CANCELLED = 'Session cancelled.';

export interface SessionExecOptions {
  /** What the terminal shows as the command; the command itself when absent. */
  display?: string;
  timeoutMs?: number;
  silent?: boolean;
  signal?: AbortSignal;
  /** Bytes for the command's standard input; without them it gets none. */
  stdin?: string;
  /** The reply as the terminal shows it, when parts of it (a marker) are not for the user. */
  shownReply?: (reply: ExecResult) => ExecResult;
  /** Shows the command, with its reply, only once the reply tells that it did something. */
  shownIf?: (reply: ExecResult) => boolean;
}

/** A one-shot command's answer: its cleaned output and status, or why it did not run to its end. */
export type SessionExecReply = { error: string } | { output: string; code: number; reply: ExecResult };

function aborted(signal: AbortSignal): Promise<never> {
  return new Promise((_, reject) => {
    if (signal.aborted) reject(new Error(SESSION_CANCELLED));
    signal.addEventListener('abort', () => reject(new Error(SESSION_CANCELLED)), { once: true });
  });
}

/** stdout and stderr joined, terminal sequences removed, tabs as two blanks, trimmed. */
export function cleanExecOutput(reply: ExecResult): string {
  const joined = [reply.stdout, reply.stderr].filter((part) => part).join('\n');
  return plainOutputText(joined).replace(/\t/g, '  ').replace(/^\n+/, '').trim();
}

/**
 * Runs a command in a fresh shell of the session (`ssh_exec_tool`; a local session runs it here) and
 * echoes it with its answer into the session's terminal unless silent. An abort answers at once; the
 * command itself goes on on the host.
 */
export async function runOnSession(sessionId: string, command: string, options: SessionExecOptions = {}): Promise<SessionExecReply> {
  const { display = command, timeoutMs = 120000, silent = false, signal, stdin, shownReply = (reply: ExecResult) => reply, shownIf } = options;
  if (signal?.aborted) return { error: SESSION_CANCELLED };
  if (!window.api?.ssh) throw new Error('IPC bridge unavailable');
  if (!silent && !shownIf) writeLocalTerminalTranscript(sessionId, commandEcho(display));
  const call = window.api.ssh.execTool({ sessionId, command, timeoutMs, ...(stdin === undefined ? {} : { stdin }) });
  let reply: ExecResult;
  try {
    reply = signal ? await Promise.race([call, aborted(signal)]) : await call;
  } catch (error) {
    return { error: error instanceof Error ? error.message : String(error) };
  }
  const shown = !silent && (!shownIf || shownIf(reply));
  if (shown && shownIf) writeLocalTerminalTranscript(sessionId, commandEcho(display));
  if (shown) writeLocalTerminalTranscript(sessionId, resultEcho(shownReply(reply)));
  if (reply.error !== undefined) return { error: reply.error };
  return { output: cleanExecOutput(reply), code: typeof reply.code === 'number' ? reply.code : 0, reply };
}
