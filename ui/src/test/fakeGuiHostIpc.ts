import type { ChannelHandler, ChannelRef, GuiHostIpc } from '../lib/ipc';

export interface RecordedCall {
  command: string;
  args: unknown;
}

type Reply = (command: string, args: Record<string, unknown>) => unknown;

/** A recorded stand-in for the object the GUI host injects; replies come from `reply`. */
export function installFakeGuiHostIpc(reply: Reply = () => null) {
  const calls: RecordedCall[] = [];
  const channels = new Map<number, ChannelHandler>();
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  let nextChannelId = 1;

  const ipc: GuiHostIpc = {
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

/**
 * Resolves once every promise callback queued so far, and every one those queue, has run: the
 * next task starts only on an empty microtask queue. A fixed number of ticks would let a reaction
 * one step further down a chain slip past an absence check. Not for tests with fake timers.
 */
export function flushPromises(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
