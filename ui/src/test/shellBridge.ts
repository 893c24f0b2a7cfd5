// The shell side of window.api as the terminal sessions service reaches it: tests write a
// session's output as the backend's channel would deliver it, and see what a shell would get.
import type { ShellDataCallback, VantrelApi } from '../types/api';

export interface ShellBridge {
  /** Delivers one chunk of a session's output; the promise is the back-pressure the channel waits for. */
  output(sessionId: string, chunk: string): Promise<void> | void;
  inputs: Array<{ sessionId: string; data: string }>;
}

export function installShellBridge(): ShellBridge {
  const subscribers = new Map<string, Set<ShellDataCallback>>();
  const bridge: ShellBridge = {
    output: (sessionId, chunk) => {
      const pending: Promise<void>[] = [];
      for (const callback of subscribers.get(sessionId) ?? []) {
        const result = callback(chunk);
        if (result instanceof Promise) pending.push(result);
      }
      return pending.length > 0 ? Promise.all(pending).then(() => undefined) : undefined;
    },
    inputs: [],
  };
  const subscribe = (sessionId: string, callback: ShellDataCallback) => {
    const set = subscribers.get(sessionId) ?? new Set();
    subscribers.set(sessionId, set);
    set.add(callback);
    return () => void set.delete(callback);
  };
  window.api = {
    ssh: {
      onData: subscribe,
      listenData: subscribe,
      sendInput: (sessionId: string, data: string) => bridge.inputs.push({ sessionId, data }),
    },
  } as unknown as VantrelApi;
  return bridge;
}
