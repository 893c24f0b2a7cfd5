import { appAlert } from '../appDialogs';
import type { AppApi, ClipboardApi, LogApi, TerminalApi, UpdateStatusListener, WindowApi } from '../../types/api';
import { noop, noopRemover } from './storage';
import { logInfo } from '../log';

export function previewWindow(): WindowApi {
  return {
    minimize: async () => undefined,
    toggleMaximize: async () => undefined,
    close: async () => undefined,
    isMaximized: async () => false,
    startResize: async () => undefined,
  };
}

/** The web clipboard, where the page has one. */
export function previewClipboard(): ClipboardApi {
  return {
    readText: async () => (navigator.clipboard ? navigator.clipboard.readText() : ''),
    readImage: async () => null,
    writeText: async (text) => {
      if (navigator.clipboard) await navigator.clipboard.writeText(text);
      return true;
    },
  };
}

export function previewTerminal(): TerminalApi {
  return {
    setActive: noop,
    onClipboardShortcut: noopRemover,
  };
}

/** Update listeners live on window so the development trigger can reach them. */
export function previewApp(): AppApi {
  return {
    onShortcut: noopRemover,
    onWindowResized: noopRemover,
    checkForUpdates: async () => undefined,
    onUpdateStatus: (cb: UpdateStatusListener) => {
      const handlers = (window.__VANTREL_UPDATE_HANDLERS__ ??= new Set());
      handlers.add(cb);
      return () => {
        handlers.delete(cb);
      };
    },
    installUpdate: () => {
      logInfo('Browser mock', 'installUpdate called');
      void appAlert('A restart to install the update was triggered. In the browser preview nothing is installed.');
    },
  };
}

export function previewLog(): LogApi {
  return { debug: noop, info: noop, error: noop };
}
