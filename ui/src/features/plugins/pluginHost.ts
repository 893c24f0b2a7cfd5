import { pluginEvents } from '../../services/pluginEvents';
import { PLUGIN_CALLS, type FrameMessage, type PageMessage, type PluginCall } from './frame/protocol';
import { isPlainMessage, isPlainObject } from './plainData';
import { readPanelData, readWidgetData } from './pluginData';
import { errorText } from '../../lib/errorText';
import { logWarn, logError } from '../../lib/log';

export type PluginNotifyKind = 'info' | 'warn' | 'error';

/** What the page does for a plugin's calls. */
export interface PluginServices {
  exec(pluginId: string, hostId: string, command: string): Promise<string>;
  notify(kind: PluginNotifyKind, message: string): void;
}

export interface PagePort {
  postMessage(message: PageMessage): void;
  onmessage: ((event: MessageEvent) => void) | null;
}

/** A message from a plugin frame as the page accepts it, or null (then it is dropped). */
export function readFrameMessage(data: unknown): FrameMessage | null {
  if (!isPlainObject(data) || !isPlainMessage(data)) return null;
  if (data.type === 'started') return { type: 'started' };
  if (data.type === 'failed') return typeof data.message === 'string' ? { type: 'failed', message: data.message } : null;
  if (data.type !== 'call' || !(PLUGIN_CALLS as readonly unknown[]).includes(data.method) || !Array.isArray(data.args)) return null;
  if (data.id !== undefined && !Number.isSafeInteger(data.id)) return null;
  const call: FrameMessage = { type: 'call', method: data.method as PluginCall, args: data.args };
  if (data.id !== undefined) call.id = data.id as number;
  return call;
}


/**
 * Serves one plugin over its port: every message is checked as plain data before it acts, the
 * plugin is known by the port it speaks on (never by what it claims), and events it subscribed
 * to are forwarded to it.
 */
export function servePlugin(pluginId: string, port: PagePort, services: PluginServices, onSetupDone: () => void = () => {}): void {
  const bus = pluginEvents.scopeFor(pluginId);
  const subscribed = new Set<string>();
  const post = (message: PageMessage) => {
    try {
      port.postMessage(message);
    } catch (error) {
      logWarn('pluginRuntime', `could not send ${message.type} to plugin ${pluginId}:`, error);
    }
  };

  const onCall = (method: PluginCall, args: unknown[], id: number | undefined) => {
    const [first, second] = args;
    switch (method) {
      case 'on':
        if (typeof first !== 'string' || subscribed.has(first)) return;
        subscribed.add(first);
        bus.on(first, (...payload) => post({ type: 'event', name: first, payload }));
        return;
      case 'ssh.exec':
        if (id === undefined) return;
        if (typeof first !== 'string' || typeof second !== 'string') {
          post({ type: 'reply', id, error: 'ssh.exec takes a host id and a command' });
          return;
        }
        services.exec(pluginId, first, second).then(
          (value) => post({ type: 'reply', id, value }),
          (error: unknown) => post({ type: 'reply', id, error: errorText(error) }),
        );
        return;
      case 'notify.info':
      case 'notify.warn':
      case 'notify.error':
        if (typeof first === 'string') services.notify(method.slice('notify.'.length) as PluginNotifyKind, first);
        return;
      case 'ui.showPanel': {
        const panel = readPanelData(first);
        if (panel) pluginEvents.emit('plugin:action-panel', { ...panel, pluginId });
        return;
      }
      case 'ui.registerSidebarWidget': {
        const widget = readWidgetData(first);
        if (widget) pluginEvents.emit('plugin:sidebar-register', widget);
        return;
      }
    }
  };

  port.onmessage = (event: MessageEvent) => {
    const message = readFrameMessage(event.data);
    if (!message) {
      logWarn('pluginRuntime', `dropped a malformed message from plugin ${pluginId}`);
      return;
    }
    if (message.type === 'call') {
      onCall(message.method, message.args, message.id);
      return;
    }
    if (message.type === 'failed') logError('pluginRuntime', `failed to execute plugin ${pluginId}:`, message.message);
    onSetupDone();
  };
}
