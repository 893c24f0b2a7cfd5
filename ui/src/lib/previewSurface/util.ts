import { openableExternalUrl, refusedUrlMessage } from '../externalUrl';
import type { UtilApi } from '../../types/api';

function desktopOnly(name: string) {
  return async () => ({ error: `${name} is only available in the Vantrel desktop app` });
}

export function previewUtil(): UtilApi {
  return {
    homeDir: async () => '/tmp',
    localUsername: async () => 'devuser',
    sshKeys: async () => [],
    readAgentsFile: async () => null,
    getLinterErrors: async () => ({ errors: '(browser mock: no linter)' }),
    fetchUrl: desktopOnly('fetchUrl'),
    mcpCall: desktopOnly('mcpCall'),
    getAppVersion: async () => '1.0.0-mock',
    openExternal: async (url) => {
      const openable = openableExternalUrl(url);
      if (openable === null) throw refusedUrlMessage(url);
      window.open(openable, '_blank');
    },
    getLogPath: async () => null,
    getLogs: async () => ['[mock] No logs in browser mode'],
    readDroppedFile: desktopOnly('readDroppedFile'),
    saveDownload: desktopOnly('saveDownload'),
  };
}
