import type { ShellDataCallback, SshApi, Unsubscribe } from '../../types/api';
import { noop } from './storage';

const SHELL_NOTICE =
  '\r\n\x1b[33m[Browser mock]\x1b[0m No real SSH in the browser. ' +
  'Live sessions run in the Vantrel desktop app.\r\n\r\n';

/** Sessions that connect at once and whose shell prints one notice. */
export function previewSsh(): SshApi {
  const dataListeners = new Map<string, Set<ShellDataCallback>>();
  const shellClosedHandlers = new Map<string, () => void>();
  const sessionClosedListeners = new Set<(sessionId: unknown) => void>();

  const forgetSession = (sessionId: string) => {
    dataListeners.delete(sessionId);
    shellClosedHandlers.delete(sessionId);
  };

  const addDataListener = (sessionId: string, cb: ShellDataCallback): Unsubscribe => {
    let set = dataListeners.get(sessionId);
    if (!set) {
      set = new Set();
      dataListeners.set(sessionId, set);
    }
    set.add(cb);
    return () => {
      const current = dataListeners.get(sessionId);
      if (!current) return;
      current.delete(cb);
      if (current.size === 0) dataListeners.delete(sessionId);
    };
  };

  return {
    connect: async () => ({ ok: true }),
    disconnect: async (sessionId) => {
      forgetSession(sessionId);
      for (const listener of [...sessionClosedListeners]) listener(sessionId);
    },
    exec: async () => ({ stdout: '', stderr: 'Browser mock: no real SSH', code: 1 }),
    execTool: async () => ({ stdout: '', stderr: 'Browser mock: no real SSH', code: 1 }),
    shell: (opts) => {
      const reply = Promise.resolve({ ok: true });
      queueMicrotask(() => {
        for (const cb of [...(dataListeners.get(opts.sessionId) ?? [])]) void cb(SHELL_NOTICE);
      });
      return reply;
    },
    onData: addDataListener,
    listenData: addDataListener,
    sendInput: noop,
    resize: noop,
    onClosed: (cb) => {
      sessionClosedListeners.add(cb);
      return () => {
        sessionClosedListeners.delete(cb);
      };
    },
    onShellClosed: (sessionId, cb) => {
      shellClosedHandlers.set(sessionId, cb);
      return () => {
        if (shellClosedHandlers.get(sessionId) === cb) shellClosedHandlers.delete(sessionId);
      };
    },
    removeListeners: forgetSession,
    getCwd: async () => null,
    disposeShell: async () => true,
  };
}
