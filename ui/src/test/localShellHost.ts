// The host of a session is this machine: each one-shot exec runs in a real shell, started in the
// session's own login folder.
import { spawnSync } from 'node:child_process';
import { vi } from 'vitest';
import type { ExecOptions } from '../types/api';

/** Routes `ssh.execTool` and `ssh.exec` of the bridge to a shell in the session's folder; returns the commands run. */
export function shellHostsAt(homes: Record<string, string>): ExecOptions[] {
  const ran: ExecOptions[] = [];
  const run = async (options: ExecOptions) => {
    ran.push(options);
    const home = homes[options.sessionId];
    if (!home) return { error: 'Not connected' };
    const done = spawnSync('/bin/sh', ['-c', options.command], { encoding: 'utf8', cwd: home, env: { PATH: '/usr/bin:/bin', HOME: home } });
    return { stdout: done.stdout, stderr: done.stderr, code: done.status ?? 1 };
  };
  vi.spyOn(window.api.ssh, 'execTool').mockImplementation(run);
  vi.spyOn(window.api.ssh, 'exec').mockImplementation(run);
  return ran;
}
