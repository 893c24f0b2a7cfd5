import { create } from 'zustand';
import type { PluginInstallResult, ToggleResult } from '../../types/api';
import type { InstalledPlugin } from '../../types/plugin';
import { loadInstalledPlugins } from './pluginRuntime';

export interface PluginState {
  plugins: InstalledPlugin[];
  loading: boolean;
  refresh(): Promise<void>;
  install(filePath: string): Promise<PluginInstallResult>;
  installFromData(data: Uint8Array, fileName?: string): Promise<PluginInstallResult>;
  uninstall(pluginId: string): Promise<ToggleResult>;
  toggle(pluginId: string, enabled: boolean): Promise<ToggleResult>;
}

/** The installed plugins; every refresh runs the enabled ones again from the start. */
export const usePluginStore = create<PluginState>((set, get) => ({
  plugins: [],
  loading: false,

  async refresh() {
    set({ loading: true });
    let plugins: InstalledPlugin[];
    try {
      // Anything but a list (an older backend, a failed read) means no plugins, not a broken window.
      const listed: unknown = await window.api.plugins.list();
      plugins = Array.isArray(listed) ? (listed as InstalledPlugin[]) : [];
    } finally {
      set({ loading: false });
    }
    set({ plugins });
    await loadInstalledPlugins(plugins);
  },

  async install(filePath) {
    const reply = await window.api.plugins.install(filePath);
    if (reply.success) await get().refresh();
    return reply;
  },

  async installFromData(data, fileName) {
    const reply = await window.api.plugins.installFromBuffer(data, fileName);
    if (reply.success) await get().refresh();
    return reply;
  },

  async uninstall(pluginId) {
    const reply = await window.api.plugins.uninstall(pluginId);
    await get().refresh();
    return reply;
  },

  async toggle(pluginId, enabled) {
    const reply = await window.api.plugins.toggle(pluginId, enabled);
    await get().refresh();
    return reply;
  },
}));
