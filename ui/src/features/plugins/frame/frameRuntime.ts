import type { PluginAPI, PluginEventHandler } from '../../../types/plugin';
import type { FrameMessage, PageMessage, PluginCall } from './protocol';
import { runPluginModule } from './runPluginModule';
import { logError } from '../../../lib/log';

interface Port {
  postMessage(message: FrameMessage): void;
  onmessage: ((event: MessageEvent) => void) | null;
}

function describe(error: unknown): string {
  if (error instanceof Error) return `${error.name}: ${error.message}`;
  return String(error);
}

/**
 * The plugin side of the port: builds the plugin's API over it and runs the plugin's code. The
 * plugin gets nothing but this API; what it calls is checked again by the page.
 */
export function startFrameRuntime(port: Port, code: string): void {
  const handlers = new Map<string, Set<PluginEventHandler>>();
  const pending = new Map<number, { resolve: (value: string) => void; reject: (error: Error) => void }>();
  let nextId = 1;

  const send = (method: PluginCall, args: unknown[]) => port.postMessage({ type: 'call', method, args });
  const request = (method: PluginCall, args: unknown[]) =>
    new Promise<string>((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      port.postMessage({ type: 'call', method, args, id });
    });

  port.onmessage = (event: MessageEvent) => {
    const message = event.data as PageMessage;
    if (message?.type === 'reply') {
      const waiter = pending.get(message.id);
      pending.delete(message.id);
      if (message.error !== undefined) waiter?.reject(new Error(message.error));
      else waiter?.resolve(message.value ?? '');
      return;
    }
    if (message?.type !== 'event') return;
    for (const handler of [...(handlers.get(message.name) ?? [])]) {
      const report = (error: unknown) => logError(`plugin:${message.name}`, 'handler error:', error);
      try {
        const result = handler(...message.payload);
        if (result instanceof Promise) result.catch(report);
      } catch (error) {
        report(error);
      }
    }
  };

  const api: PluginAPI = {
    on(name, handler) {
      let set = handlers.get(name);
      if (!set) {
        set = new Set();
        handlers.set(name, set);
        send('on', [name]);
      }
      set.add(handler);
    },
    ssh: { exec: (hostId, command) => request('ssh.exec', [hostId, command]) },
    notify: {
      info: (message) => send('notify.info', [message]),
      warn: (message) => send('notify.warn', [message]),
      error: (message) => send('notify.error', [message]),
    },
    ui: {
      showPanel: (data) => send('ui.showPanel', [data]),
      registerSidebarWidget: (data) => send('ui.registerSidebarWidget', [data]),
    },
  };

  try {
    runPluginModule(code, api);
    port.postMessage({ type: 'started' });
  } catch (error) {
    port.postMessage({ type: 'failed', message: describe(error) });
  }
}
