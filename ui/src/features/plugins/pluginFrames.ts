import { FRAME_READY, FRAME_RUN, type RunMessage } from './frame/protocol';
import type { PagePort } from './pluginHost';

/** Starts a plugin's code somewhere it cannot reach the page; gives back how to stop it. */
export type PluginSandbox = (pluginId: string, code: string, connect: (port: PagePort) => void) => () => void;

// Served by the shell with a policy of its own; the frame gets an opaque origin, so neither the
// page, its storage, the IPC object nor the app's scheme are within its reach.
const FRAME_URL = '/plugin-frame.html';

const waiting = new Map<Window, { code: string; connect: (port: PagePort) => void }>();
let listening = false;

// The only window message the page takes from a plugin frame: its first "ready", known by its
// source. Anything else posted to the window by a frame is ignored.
function onWindowMessage(event: MessageEvent) {
  const source = event.source as Window | null;
  const entry = source ? waiting.get(source) : undefined;
  if (!source || !entry || (event.data as { type?: unknown } | null)?.type !== FRAME_READY) return;
  waiting.delete(source);
  const channel = new MessageChannel();
  entry.connect(channel.port1);
  const run: RunMessage = { type: FRAME_RUN, code: entry.code };
  // An opaque origin can only be addressed as "*"; the port goes to the window we made.
  source.postMessage(run, '*', [channel.port2]);
}

function frameHost(): HTMLElement {
  let host = document.getElementById('plugin-frames');
  if (!host) {
    host = document.createElement('div');
    host.id = 'plugin-frames';
    host.hidden = true;
    document.body.appendChild(host);
  }
  return host;
}

/** Each plugin in a frame of its own: sandboxed to scripts only, hidden, removed when stopped. */
export const iframeSandbox: PluginSandbox = (pluginId, code, connect) => {
  if (!listening) {
    window.addEventListener('message', onWindowMessage);
    listening = true;
  }
  const frame = document.createElement('iframe');
  frame.setAttribute('sandbox', 'allow-scripts');
  frame.setAttribute('referrerpolicy', 'no-referrer');
  frame.title = `plugin ${pluginId}`;
  frame.dataset.pluginId = pluginId;
  frame.src = FRAME_URL;
  frameHost().appendChild(frame);
  const target = frame.contentWindow;
  if (target) waiting.set(target, { code, connect });
  return () => {
    if (target) waiting.delete(target);
    frame.remove();
  };
};
