import { useEffect } from 'react';
import { pushToast, type ToastTone } from '../../lib/uiFeedback';
import type { PackageInstaller } from './droppedPackages';
import { setPluginNotifyCallback } from './pluginRuntime';
import type { PluginNotifyKind } from './pluginHost';
import { usePluginPackageDrop } from './usePluginPackageDrop';
import { usePluginStore } from './usePluginStore';
import { logError } from '../../lib/log';

const TONES: Record<PluginNotifyKind, ToastTone> = { info: 'info', warn: 'warning', error: 'error' };

export const storeInstaller: PackageInstaller = {
  install: (filePath) => usePluginStore.getState().install(filePath),
  installFromData: (data, fileName) => usePluginStore.getState().installFromData(data, fileName),
};

/**
 * The root's part of the plugins: their notifications as toasts, one refresh at start (which
 * runs them), and the window-wide package drop. Returns whether the drop overlay shows.
 */
export function usePluginsSetup(): boolean {
  useEffect(() => {
    setPluginNotifyCallback((kind, message) => pushToast(message, { tone: TONES[kind] }));
    usePluginStore
      .getState()
      .refresh()
      .catch((error: unknown) => logError('pluginRuntime', 'could not list the plugins:', error));
    return () => setPluginNotifyCallback(null);
  }, []);
  return usePluginPackageDrop(storeInstaller);
}
