import type { ExecResult } from '../types/api';
import { commandEcho, resultEcho } from './commandEcho';
import type { ExecTarget } from './sessionTarget';
import { writeLocalTerminalTranscript } from './terminalSessions';

export interface HostCommandOptions {
  timeoutMs: number;
  /** Shows the command and its answer in the terminal it runs on. */
  echo?: boolean;
}

/**
 * Runs a one-shot command on a connected session of a host (a fresh non-interactive shell, not
 * the terminal's own); pick the session with `pickExecTarget`. A refused call rejects.
 */
export async function runHostCommand(target: ExecTarget, command: string, { timeoutMs, echo = false }: HostCommandOptions): Promise<ExecResult | null> {
  const echoed = echo && target.kind === 'terminal';
  if (echoed) writeLocalTerminalTranscript(target.sessionId, commandEcho(command));
  const reply =
    target.kind === 'terminal'
      ? await window.api.ssh.execTool({ sessionId: target.sessionId, command, timeoutMs })
      : await window.api.plugins.execViaSftp({ sftpSessionId: target.sessionId, command, timeoutMs });
  if (echoed && reply) writeLocalTerminalTranscript(target.sessionId, resultEcho(reply));
  return reply ?? null;
}
