export type PluginEventHandler = (...payload: unknown[]) => unknown;

const handlers = new Map<string, PluginEventHandler[]>();

function report(name: string, error: unknown): void {
  console.error(`[plugin:${name}] handler error:`, error);
}

/** The in-window event bus between the app and plugins. */
export const pluginEvents = {
  on(name: string, handler: PluginEventHandler): () => void {
    handlers.set(name, [...(handlers.get(name) ?? []), handler]);
    return () => handlers.set(name, (handlers.get(name) ?? []).filter((h) => h !== handler));
  },

  /** Calls every handler of the event in registration order; their failures never reach the caller. */
  emit(name: string, ...payload: unknown[]): void {
    for (const handler of handlers.get(name) ?? []) {
      try {
        const result = handler(...payload);
        if (result instanceof Promise) result.catch((error: unknown) => report(name, error));
      } catch (error) {
        report(name, error);
      }
    }
  },
};
