import type { PluginAPI } from '../../../types/plugin';

/**
 * Runs a plugin's code as the body of a function of (module, exports, api), then calls its
 * setup: `module.exports` when that is a function, else `module.exports.default`. A promise the
 * setup returns is not awaited. Throws what the code throws.
 */
export function runPluginModule(code: string, api: PluginAPI): void {
  const module: { exports: unknown } = { exports: {} };
  const body = new Function('module', 'exports', 'api', code) as (m: typeof module, e: unknown, a: PluginAPI) => void;
  body(module, module.exports, api);
  const exported = module.exports as { default?: unknown } | ((api: PluginAPI) => unknown) | null | undefined;
  const setup = typeof exported === 'function' ? exported : exported?.default;
  if (typeof setup === 'function') (setup as (api: PluginAPI) => unknown)(api);
}
