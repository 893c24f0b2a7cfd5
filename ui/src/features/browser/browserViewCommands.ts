import { invoke, listen, type Unlisten } from '../../lib/ipc';
import type { ViewRect } from './browserPlacement';

/** The label of a pane's child web view; one pane has at most one. */
export function browserViewLabel(paneId: string): string {
  return `browser:${paneId}`;
}

export interface NavPayload {
  label: string;
  url: string;
}

// The panel ignores every command's failure: the next tick sends the whole placement again.
function fire(command: string, args: Record<string, unknown>): void {
  invoke(command, args).catch(() => {});
}

export const browserView = {
  create: (label: string, url: string, rect: ViewRect) =>
    fire('browser_create', { label, url, x: rect.left, y: rect.top, width: rect.width, height: rect.height }),
  navigate: (label: string, url: string) => fire('browser_navigate', { label, url }),
  back: (label: string) => fire('browser_back', { label }),
  forward: (label: string) => fire('browser_forward', { label }),
  reload: (label: string) => fire('browser_reload', { label }),
  stop: (label: string) => fire('browser_stop', { label }),
  show: (label: string, visible: boolean) => fire('browser_show', { label, visible }),
  setBounds: (label: string, rect: ViewRect) =>
    fire('browser_set_bounds', { label, x: rect.left, y: rect.top, width: rect.width, height: rect.height }),
  close: (label: string) => fire('browser_close', { label }),
  canFrame: (url: string) => invoke<boolean>('browser_can_frame', { url }),
};

export function onBrowserNavigated(handler: (payload: NavPayload) => void): Promise<Unlisten> {
  return listen<NavPayload>('browser:navigated', handler);
}
