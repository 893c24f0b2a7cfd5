import type { PluginsApi } from '../../types/api';
import { NOT_IN_BROWSER } from './storage';

export function previewPlugins(): PluginsApi {
  return {
    list: async () => [],
    install: async () => ({ success: false, error: NOT_IN_BROWSER }),
    installFromBuffer: async () => ({ success: false, error: NOT_IN_BROWSER }),
    uninstall: async () => ({ success: false, error: NOT_IN_BROWSER }),
    toggle: async () => ({ success: true }),
    readCode: async () => null,
    getFilePath: () => '',
    execViaSftp: async () => ({ error: NOT_IN_BROWSER }),
  };
}
