import { logAudit } from '../../lib/log';
import { runHostCommand } from '../../services/hostCommands';
import { pickExecTarget } from '../../services/sessionTarget';
import { useAppStore } from '../../store/useAppStore';

const EXEC_TIMEOUT_MS = 30000;

/**
 * Runs a plugin's command on a connected pane of the host and gives its standard output (empty
 * on every failure the command reports, and when the host has no such pane). Each call is
 * logged with the plugin's id.
 */
export async function sshExec(pluginId: string, hostId: string, command: string): Promise<string> {
  const target = pickExecTarget(useAppStore.getState().panes, hostId);
  logAudit('plugin ssh.exec', 'run', { pluginId, hostId, command, pane: target?.kind ?? 'none' });
  if (!target) return '';
  const reply = await runHostCommand(target, command, { timeoutMs: EXEC_TIMEOUT_MS });
  if (!reply || reply.error !== undefined) return '';
  return reply.stdout ?? '';
}
