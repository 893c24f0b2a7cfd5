// Injected by the GUI host at document start into the main view's top frame of our own
// origin. The shell wraps this script in a function whose parameter is the launch token.
import { interceptExternalLinks } from './linkInterception';
import { createGuiHostIpc, type PostMessage } from './guiHostIpc';

declare const launchToken: string;

interface ScriptMessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers: Record<string, ScriptMessageHandler | undefined> };
  }
}

function install(): void {
  const handler = window.webkit?.messageHandlers.ipc;
  if (window.top !== window || '__VANTREL_IPC__' in window || !handler) return;
  // Taken now, before any page script runs: a page that later replaces the handler's
  // postMessage never sees what is sent.
  const post: PostMessage = handler.postMessage.bind(handler);
  const ipc = createGuiHostIpc(post, launchToken);
  Object.defineProperty(window, '__VANTREL_IPC__', { value: ipc, writable: false, configurable: false, enumerable: false });
  interceptExternalLinks(document, (url) => {
    ipc.invoke('plugin:opener|open_url', { url }).catch(() => {});
  });
}

install();
