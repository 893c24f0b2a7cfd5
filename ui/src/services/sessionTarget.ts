import type { PaneRuntime } from '../model/paneRecords';

export type ExecTarget = { kind: 'terminal' | 'sftp'; sessionId: string };

/** The session a command for the host runs on: its first connected terminal, else its first connected file browser. */
export function pickExecTarget(panes: Readonly<Record<string, PaneRuntime>>, hostId: string): ExecTarget | null {
  const all = Object.values(panes);
  for (const kind of ['terminal', 'sftp'] as const) {
    const pane = all.find((p) => p.kind === kind && p.hostId === hostId && p.sessionId);
    if (pane?.sessionId) return { kind, sessionId: pane.sessionId };
  }
  return null;
}
