import { pluginEvents } from '../../services/pluginEvents';
import type { InstalledPlugin } from '../../types/plugin';
import { iframeSandbox, type PluginSandbox } from './pluginFrames';
import { servePlugin, type PluginNotifyKind, type PluginServices } from './pluginHost';
import { sshExec } from './sshExec';
import { logError } from '../../lib/log';

export type PluginNotifyCallback = (kind: PluginNotifyKind, message: string) => void;

let notifyCallback: PluginNotifyCallback | null = null;
let sandbox: PluginSandbox = iframeSandbox;
const running = new Map<string, () => void>();
// Each load counts up; a load that a newer one overtook stops where it is.
let generation = 0;

const services: PluginServices = {
  exec: sshExec,
  notify: (kind, message) => notifyCallback?.(kind, message),
};

/** Sets the one receiver of plugin notifications; without one they are dropped. */
export function setPluginNotifyCallback(callback: PluginNotifyCallback | null): void {
  notifyCallback = callback;
}

/** Where plugins run; tests run them without frames. */
export function setPluginSandbox(next: PluginSandbox): void {
  sandbox = next;
}

function stopPlugin(pluginId: string): void {
  running.get(pluginId)?.();
  running.delete(pluginId);
}

// A frame that never reports back must not hold up the plugins after it.
const SETUP_WAIT_MS = 5000;

/**
 * Runs one plugin's code in its sandbox, in place of an earlier run of the same plugin. Settles
 * when the plugin's setup has run (or failed, which is logged), so that what it subscribed to
 * is in place.
 */
export function executePlugin(plugin: InstalledPlugin, code: string): Promise<void> {
  const { id } = plugin.manifest;
  stopPlugin(id);
  pluginEvents.removePluginHandlers(id);
  return new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, SETUP_WAIT_MS);
    const done = () => {
      clearTimeout(timer);
      resolve();
    };
    try {
      running.set(id, sandbox(id, code, (port) => servePlugin(id, port, services, done)));
    } catch (error) {
      logError('pluginRuntime', `failed to execute plugin ${id}:`, error);
      done();
    }
  });
}

/**
 * Runs the enabled plugins of the list from the start, one after another, each once its code
 * has arrived. What the previous run subscribed and registered goes first; a newer load
 * abandons this one.
 */
export async function loadInstalledPlugins(plugins: readonly InstalledPlugin[]): Promise<void> {
  const run = ++generation;
  for (const id of [...running.keys()]) stopPlugin(id);
  pluginEvents.clearPluginHandlers();
  pluginEvents.emit('plugin:sidebar-clear-all');
  for (const plugin of plugins) {
    if (!plugin.enabled) continue;
    let code: string | null;
    try {
      code = await window.api.plugins.readCode(plugin.manifest.id);
    } catch (error) {
      logError('pluginRuntime', `failed to execute plugin ${plugin.manifest.id}:`, error);
      continue;
    }
    if (run !== generation) return;
    if (code) await executePlugin(plugin, code);
    if (run !== generation) return;
  }
}
