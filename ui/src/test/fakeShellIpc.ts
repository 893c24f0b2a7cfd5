import type { ChannelHandler, ChannelRef, ShellIpc } from '../lib/ipc';

export interface RecordedCall {
  command: string;
  args: unknown;
}

type Reply = (command: string, args: Record<string, unknown>) => unknown;

/** A recorded stand-in for the object the native shell injects; replies come from `reply`. */
export function installFakeShellIpc(reply: Reply = () => null) {
  const calls: RecordedCall[] = [];
  const channels = new Map<number, ChannelHandler>();
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  let nextChannelId = 1;

  const ipc: ShellIpc = {
    invoke: async (command, args = {}) => {
      calls.push({ command, args });
      return reply(command, args as Record<string, unknown>);
    },
    channel: (onMessage) => {
      const ref: ChannelRef = { __channel__: nextChannelId++ };
      channels.set(ref.__channel__, onMessage);
      return ref;
    },
    closeChannel: (ref) => {
      channels.delete(ref.__channel__);
    },
    listen: async (event, handler) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    },
  };
  window.__VANTREL_IPC__ = ipc;

  return {
    calls,
    channels,
    /** Delivers a backend message on a channel, as the shell would. */
    send: (ref: ChannelRef, message: unknown) => channels.get(ref.__channel__)?.(message),
    emit: (event: string, payload: unknown) => {
      for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
    },
    listenerCount: (event: string) => listeners.get(event)?.size ?? 0,
    uninstall: () => {
      delete window.__VANTREL_IPC__;
    },
  };
}

/** Lets pending promise callbacks run. */
export async function flushPromises(): Promise<void> {
  for (let i = 0; i < 5; i++) await Promise.resolve();
}
