import { useAppStore } from '../../store/useAppStore';
import type { PaneRuntime } from '../../model/paneRecords';
import type { Host } from '../../types/records';
import {
  MAX_RECONNECT_ATTEMPTS,
  RECONNECT_FAILED_NOTICE,
  RECONNECT_STABLE_MS,
  reconnectDelayMs,
  reconnectNotice,
} from './reconnectSchedule';
import { paneReconnectState, useTerminalPaneStore } from './terminalPaneStore';

type SetPane = (paneId: string, fields: Partial<PaneRuntime>) => void;

/** The workspace's way of opening and closing a pane's session. */
export interface PaneConnection {
  connectPaneToHost(paneId: string, pane: PaneRuntime, host: Host, setPane: SetPane): Promise<void>;
  disconnectPaneSession(paneId: string, pane: PaneRuntime, setPane: SetPane): Promise<void>;
}

export function noteShellStarted(paneId: string, now = Date.now()): void {
  useTerminalPaneStore.getState().setReconnect(paneId, { shellStartedAt: now });
}

/** Attempts so far; a shell that stayed up long enough wipes them. */
function attemptsAfterShellEnd(paneId: string, now: number): number {
  const { attempts, shellStartedAt } = paneReconnectState(paneId);
  const stable = shellStartedAt !== null && now - shellStartedAt >= RECONNECT_STABLE_MS;
  const current = stable ? 0 : attempts;
  useTerminalPaneStore.getState().setReconnect(paneId, { attempts: current, shellStartedAt: null });
  return current;
}

function paneAndHost(paneId: string): { pane: PaneRuntime; host: Host } | null {
  const { panes, hosts } = useAppStore.getState();
  const pane = panes[paneId];
  const host = pane ? hosts.find((h) => h.id === pane.hostId) : undefined;
  return pane && host ? { pane, host } : null;
}

/** The pane once no connection of it is in flight, or undefined when it is gone. */
function settledPane(paneId: string): Promise<PaneRuntime | undefined> {
  return new Promise((resolve) => {
    const check = (): boolean => {
      const pane = useAppStore.getState().panes[paneId];
      if (pane?.status === 'connecting') return false;
      resolve(pane);
      return true;
    };
    if (check()) return;
    const stop = useAppStore.subscribe(() => {
      if (check()) stop();
    });
  });
}

async function reconnectPane(paneId: string, connection: PaneConnection): Promise<void> {
  const found = paneAndHost(paneId);
  if (!found) return;
  const attempts = paneReconnectState(paneId).attempts + 1;
  const { setPane, setReconnect } = { ...useAppStore.getState(), ...useTerminalPaneStore.getState() };
  setReconnect(paneId, { attempts });
  // The dead session goes first, so that retries never pile up sessions in the backend.
  await connection.disconnectPaneSession(paneId, found.pane, setPane);
  const idle = useAppStore.getState().panes[paneId];
  if (!idle) return;
  await connection.connectPaneToHost(paneId, idle, found.host, setPane);
  // The pane chrome may have started the connection itself when the pane went idle.
  const after = await settledPane(paneId);
  if (after?.status !== 'error') return;
  // A failed connection is an attempt too; the pane shows its error until the next one.
  if (attempts >= MAX_RECONNECT_ATTEMPTS) {
    setReconnect(paneId, { attempts: 0 });
    return;
  }
  setTimeout(() => {
    const pane = useAppStore.getState().panes[paneId];
    if (pane?.status === 'error' && !pane.sessionId) void reconnectPane(paneId, connection);
  }, reconnectDelayMs(attempts));
}

/**
 * Reacts to the end of a pane's shell with auto-reconnect on: writes the notice and, after the
 * growing delay, gives the pane a new session. Returns the function that cancels the wait.
 */
export function scheduleReconnect(
  paneId: string,
  connection: PaneConnection,
  write: (text: string) => void,
  now = Date.now(),
): () => void {
  const attempts = attemptsAfterShellEnd(paneId, now);
  if (attempts >= MAX_RECONNECT_ATTEMPTS) {
    write(RECONNECT_FAILED_NOTICE);
    useTerminalPaneStore.getState().setReconnect(paneId, { attempts: 0 });
    return () => undefined;
  }
  write(reconnectNotice(attempts));
  const timer = setTimeout(() => void reconnectPane(paneId, connection), reconnectDelayMs(attempts));
  return () => clearTimeout(timer);
}
