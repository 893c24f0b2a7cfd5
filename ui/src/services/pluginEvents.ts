import { logError } from '../lib/log';

export type PluginEventHandler = (...payload: unknown[]) => unknown;

/** What plugin code gets of the bus: its handlers are tracked so they leave with the plugin. */
export interface PluginEventScope {
  on(name: string, handler: PluginEventHandler): () => void;
  off(name: string, handler: PluginEventHandler): void;
  emit(name: string, ...payload: unknown[]): void;
}

// Events between the runtime and the UI components; their handlers belong to the components.
const INTERNAL_PREFIX = 'plugin:';

// Sets keep the order of addition and hold a handler once.
const handlers = new Map<string, Set<PluginEventHandler>>();
// What each plugin added, so that a reload or removal takes exactly those handlers away.
const pluginHandlers = new Map<string, Map<string, Set<PluginEventHandler>>>();

function report(name: string, error: unknown): void {
  logError(`plugin:${name}`, 'handler error:', error);
}

function on(name: string, handler: PluginEventHandler): () => void {
  let set = handlers.get(name);
  if (!set) {
    set = new Set();
    handlers.set(name, set);
  }
  set.add(handler);
  return () => off(name, handler);
}

function off(name: string, handler: PluginEventHandler): void {
  handlers.get(name)?.delete(handler);
}

/** Calls every handler of the event in the order added; their failures never reach the caller. */
function emit(name: string, ...payload: unknown[]): void {
  const set = handlers.get(name);
  if (!set) return;
  for (const handler of [...set]) {
    try {
      const result = handler(...payload);
      if (result instanceof Promise) result.catch((error: unknown) => report(name, error));
    } catch (error) {
      report(name, error);
    }
  }
}

function removePluginHandlers(pluginId: string): void {
  const added = pluginHandlers.get(pluginId);
  if (!added) return;
  for (const [name, set] of added) for (const handler of set) off(name, handler);
  pluginHandlers.delete(pluginId);
}

/** The in-window event bus between the app and plugins. */
export const pluginEvents = {
  on,
  off,
  emit,

  /** Before plugins run again: drops the handler sets of every event but the "plugin:" ones, and the handlers plugins added to those. */
  clearPluginHandlers(): void {
    for (const name of [...handlers.keys()]) if (!name.startsWith(INTERNAL_PREFIX)) handlers.delete(name);
    for (const pluginId of [...pluginHandlers.keys()]) removePluginHandlers(pluginId);
  },

  /** Takes away every handler that the plugin added, when it is disabled or removed. */
  removePluginHandlers,

  /** The bus as the plugin of that id sees it. */
  scopeFor(pluginId: string): PluginEventScope {
    return {
      on(name, handler) {
        let added = pluginHandlers.get(pluginId);
        if (!added) {
          added = new Map();
          pluginHandlers.set(pluginId, added);
        }
        let set = added.get(name);
        if (!set) {
          set = new Set();
          added.set(name, set);
        }
        set.add(handler);
        on(name, handler);
        return () => this.off(name, handler);
      },
      off(name, handler) {
        pluginHandlers.get(pluginId)?.get(name)?.delete(handler);
        off(name, handler);
      },
      emit,
    };
  },
};
