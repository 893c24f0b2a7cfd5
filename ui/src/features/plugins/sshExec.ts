import type { PaneRuntime } from '../../model/paneRecords';
import { useAppStore } from '../../store/useAppStore';

const EXEC_TIMEOUT_MS = 30000;

export type ExecTarget = { kind: 'terminal' | 'sftp'; sessionId: string };

/** The pane a plugin's command runs on: the host's first connected terminal, else its first connected file browser. */
export function pickExecTarget(panes: Readonly<Record<string, PaneRuntime>>, hostId: string): ExecTarget | null {
  const all = Object.values(panes);
  for (const kind of ['terminal', 'sftp'] as const) {
    const pane = all.find((p) => p.kind === kind && p.hostId === hostId && p.sessionId);
    if (pane?.sessionId) return { kind, sessionId: pane.sessionId };
  }
  return null;
}

/**
 * Runs a plugin's command on a connected pane of the host and gives its standard output (empty
 * on every failure the command reports, and when the host has no such pane). Each call is
 * logged with the plugin's id.
 */
export async function sshExec(pluginId: string, hostId: string, command: string): Promise<string> {
  const target = pickExecTarget(useAppStore.getState().panes, hostId);
  console.info('[plugin ssh.exec]', pluginId, hostId, command);
  window.api.log.info('plugin ssh.exec', JSON.stringify({ pluginId, hostId, command, pane: target?.kind ?? 'none' }));
  if (!target) return '';
  const reply =
    target.kind === 'terminal'
      ? await window.api.ssh.execTool({ sessionId: target.sessionId, command, timeoutMs: EXEC_TIMEOUT_MS })
      : await window.api.plugins.execViaSftp({ sftpSessionId: target.sessionId, command, timeoutMs: EXEC_TIMEOUT_MS });
  if (!reply || reply.error !== undefined) return '';
  return reply.stdout ?? '';
}
