import { FRAME_READY, FRAME_RUN, type RunMessage } from './protocol';
import { startFrameRuntime } from './frameRuntime';

// The script of a plugin's sandboxed frame: it says it is ready, takes the one run message from
// the page with its port, and runs the plugin.
let started = false;

window.addEventListener('message', (event: MessageEvent) => {
  const message = event.data as RunMessage | null;
  if (started || event.source !== window.parent || message?.type !== FRAME_RUN || typeof message.code !== 'string') return;
  const [port] = event.ports;
  if (!port) return;
  started = true;
  startFrameRuntime(port, message.code);
});

window.parent.postMessage({ type: FRAME_READY }, '*');
