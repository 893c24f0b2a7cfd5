// The messages between the page and a plugin's sandboxed frame. The frame announces itself on
// the window (the page checks the sender by its source); everything after that travels on the
// message port the page hands over with the plugin's code.

export const FRAME_READY = 'vantrel-plugin-frame:ready';
export const FRAME_RUN = 'vantrel-plugin-frame:run';

export const PLUGIN_CALLS = ['on', 'ssh.exec', 'notify.info', 'notify.warn', 'notify.error', 'ui.showPanel', 'ui.registerSidebarWidget'] as const;
export type PluginCall = (typeof PLUGIN_CALLS)[number];

/** Frame to page. `id` is set on calls that wait for a reply; `started` or `failed` ends the plugin's setup. */
export type FrameMessage =
  | { type: 'call'; method: PluginCall; args: unknown[]; id?: number }
  | { type: 'started' }
  | { type: 'failed'; message: string };

/** Page to frame. */
export type PageMessage =
  | { type: 'event'; name: string; payload: unknown[] }
  | { type: 'reply'; id: number; value?: string; error?: string };

export interface RunMessage {
  type: typeof FRAME_RUN;
  code: string;
}
