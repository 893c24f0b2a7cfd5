import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../store/useAppStore';
import type { PaneRuntime } from '../../model/paneRecords';
import { RECONNECT_FAILED_NOTICE, RECONNECT_STABLE_MS } from './reconnectSchedule';
import { useTerminalPaneStore } from './terminalPaneStore';
import { noteShellStarted, scheduleReconnect, type PaneConnection } from './terminalReconnect';

const PANE = 'pane-1';
const host = { id: 'h1', name: 'web', hostname: '127.0.0.1', port: 22, username: 'u', authType: 'password' as const };

/** Records the workspace calls; each connect succeeds or fails as the test says. */
function recordingConnection(outcomes: ('ok' | 'fail')[]) {
  const log: string[] = [];
  let n = 0;
  const connection: PaneConnection = {
    disconnectPaneSession: async (paneId, pane, setPane) => {
      log.push(`disconnect ${pane.sessionId}`);
      setPane(paneId, { sessionId: null, status: 'idle', errorMsg: undefined });
    },
    connectPaneToHost: async (paneId, _pane, _host, setPane) => {
      const outcome = outcomes[n] ?? 'ok';
      n += 1;
      log.push(`connect ${outcome}`);
      setPane(paneId, outcome === 'ok' ? { sessionId: `s${n}`, status: 'connected' } : { status: 'error', errorMsg: 'refused' });
    },
  };
  return { connection, log };
}

function pane(): PaneRuntime {
  return useAppStore.getState().panes[PANE];
}

describe('auto-reconnect', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    useTerminalPaneStore.setState({ reconnect: {} });
    useAppStore.setState({
      hosts: [host],
      tabOrder: [PANE],
      panes: { [PANE]: { hostId: 'h1', kind: 'terminal', sessionId: 's0', status: 'connected' } },
    });
  });
  afterEach(() => vi.useRealTimers());

  it('stops a shell that dies right after every login after five attempts', async () => {
    const { connection, log } = recordingConnection([]);
    const written: string[] = [];
    const delays: number[] = [];
    for (let attempt = 0; attempt < 5; attempt += 1) {
      noteShellStarted(PANE, Date.now());
      const before = Date.now();
      scheduleReconnect(PANE, connection, (t) => void written.push(t));
      await vi.advanceTimersToNextTimerAsync();
      delays.push(Date.now() - before);
    }
    noteShellStarted(PANE, Date.now());
    scheduleReconnect(PANE, connection, (t) => void written.push(t));
    expect(delays).toEqual([1000, 2000, 4000, 8000, 16000]);
    expect(written.at(-1)).toBe(RECONNECT_FAILED_NOTICE);
    expect(written.slice(0, 5).map((t) => /attempt (\d)\/5/.exec(t)?.[1])).toEqual(['1', '2', '3', '4', '5']);
    // Each new session comes after the old one was closed.
    expect(log.slice(0, 4)).toEqual(['disconnect s0', 'connect ok', 'disconnect s1', 'connect ok']);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('retries a failed connection with the growing delays and counts it', async () => {
    const { connection, log } = recordingConnection(['fail', 'fail', 'ok']);
    scheduleReconnect(PANE, connection, () => undefined);
    await vi.advanceTimersByTimeAsync(1000);
    expect(pane().status).toBe('error');
    await vi.advanceTimersByTimeAsync(1999);
    expect(log.filter((l) => l.startsWith('connect'))).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    await vi.advanceTimersByTimeAsync(4000);
    expect(log.filter((l) => l.startsWith('connect'))).toEqual(['connect fail', 'connect fail', 'connect ok']);
    expect(pane().status).toBe('connected');
    expect(useTerminalPaneStore.getState().reconnect[PANE].attempts).toBe(3);
  });

  it('follows a connection the pane chrome started itself when the pane went idle', async () => {
    const { connection, log } = recordingConnection(['ok']);
    const setPane = useAppStore.getState().setPane;
    // As the chrome does: an idle focused pane connects at once; this attempt fails later.
    const stop = useAppStore.subscribe((s) => {
      if (s.panes[PANE]?.status !== 'idle') return;
      setPane(PANE, { status: 'connecting', sessionId: 'chrome' });
      setTimeout(() => setPane(PANE, { status: 'error', sessionId: null, errorMsg: 'refused' }), 10);
    });
    const connect = connection.connectPaneToHost;
    connection.connectPaneToHost = async (...args) => {
      if (pane().status === 'connecting') return;
      return connect(...args);
    };
    scheduleReconnect(PANE, connection, () => undefined);
    await vi.advanceTimersByTimeAsync(1010);
    stop();
    expect(pane().status).toBe('error');
    await vi.advanceTimersByTimeAsync(2000);
    expect(log.filter((l) => l.startsWith('connect'))).toEqual(['connect ok']);
    expect(pane().status).toBe('connected');
  });

  it('starts over after a shell that stayed up', async () => {
    const { connection } = recordingConnection([]);
    useTerminalPaneStore.getState().setReconnect(PANE, { attempts: 4 });
    noteShellStarted(PANE, Date.now() - RECONNECT_STABLE_MS);
    const written: string[] = [];
    scheduleReconnect(PANE, connection, (t) => void written.push(t));
    expect(written[0]).toContain('(attempt 1/5)');
  });

  it('does nothing when the pane or its host went away during the wait', async () => {
    const { connection, log } = recordingConnection([]);
    scheduleReconnect(PANE, connection, () => undefined);
    useAppStore.setState({ hosts: [] });
    await vi.advanceTimersByTimeAsync(1000);
    expect(log).toEqual([]);
    const cancel = scheduleReconnect(PANE, connection, () => undefined);
    cancel();
    useAppStore.setState({ hosts: [host] });
    await vi.advanceTimersByTimeAsync(20000);
    expect(log).toEqual([]);
  });
});
