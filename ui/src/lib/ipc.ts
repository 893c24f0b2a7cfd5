import { openableExternalUrl, refusedUrlMessage } from './externalUrl';
import { logError } from './log';
import type { WindowEdge } from '../types/api';

/** What the shell hands back for a page callback; it goes inside a command's arguments. */
export interface ChannelRef {
  __channel__: number;
}

export type ChannelHandler = (message: unknown) => void | Promise<void>;

export interface ChannelOptions {
  /**
   * The page asks for each batch instead of having it pushed: for a stream that should come at
   * the pace the page takes it (a terminal's output), in batches as large as what waited.
   */
  pulled?: boolean;
}

/** The object the GUI host injects into the main view's top frame. */
export interface GuiHostIpc {
  invoke(command: string, args?: object): Promise<unknown>;
  channel(onMessage: ChannelHandler, options?: ChannelOptions): ChannelRef;
  closeChannel(ref: ChannelRef): void;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  /** What this shell can do beyond IPC. */
  readonly capabilities?: GuiHostCapabilities;
}

export interface GuiHostCapabilities {
  /** Native web views placed over the page, for browser panes. */
  readonly childWebViews?: boolean;
}

export type Unlisten = () => void;

const NO_GUI_HOST = 'The native shell is not available';

function guiHostIpc(): GuiHostIpc {
  const ipc = typeof window === 'undefined' ? undefined : window.__VANTREL_IPC__;
  if (!ipc) throw NO_GUI_HOST;
  return ipc;
}

/** True inside the GUI host, where its IPC object is present. */
export function isGuiHost(): boolean {
  return typeof window !== 'undefined' && window.__VANTREL_IPC__ != null;
}

/**
 * A page callback the backend streams messages to, in order. When the callback returns a
 * promise, the backend waits for it before it sends the next message.
 */
export class Channel<T = unknown> {
  readonly ref: ChannelRef;

  constructor(onMessage: (message: T) => void | Promise<void>, options?: ChannelOptions) {
    this.ref = guiHostIpc().channel(onMessage as ChannelHandler, options);
  }

  close(): void {
    guiHostIpc().closeChannel(this.ref);
  }
}

function withChannelRefs(args: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args)) out[key] = value instanceof Channel ? value.ref : value;
  return out;
}

/**
 * Runs a backend command (or a shell module command "plugin:<module>|<command>") with one argument
 * object; resolves with the reply, rejects with the error text.
 */
export async function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return (await guiHostIpc().invoke(command, withChannelRefs(args))) as T;
}

/** Subscribes to an application event; resolves with the function that ends the subscription. */
export async function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  return guiHostIpc().listen(event, handler as (payload: unknown) => void);
}

export const minimizeWindow = () => invoke('plugin:window|minimize');
export const toggleMaximizeWindow = () => invoke('plugin:window|toggle_maximize');
export const closeWindow = () => invoke('plugin:window|close');
export const startWindowDrag = () => invoke('plugin:window|start_dragging');
export const startWindowResize = (edge: WindowEdge) => invoke('plugin:window|start_resize_dragging', { value: edge });
export const readSystemClipboard = () => invoke<string>('plugin:clipboard-manager|read_text');
export const readSystemClipboardImage = () => invoke<string | null>('plugin:clipboard-manager|read_image');
export const isWindowMaximized = () => invoke<boolean>('plugin:window|is_maximized');

/** Opens a web, mail or phone address with the system's handler; anything else is refused here. */
export async function openUrl(url: string): Promise<void> {
  const openable = openableExternalUrl(url);
  if (openable === null) throw refusedUrlMessage(url);
  await invoke('plugin:opener|open_url', { url: openable });
}

export interface FileDialogFilter {
  name: string;
  extensions: string[];
}

/** The shell's file chooser, owned by the window: the chosen path, or null when cancelled. */
export const openFileDialog = (options: { title?: string; filters?: FileDialogFilter[] }) =>
  invoke<string | null>('plugin:dialog|open', { ...options, multiple: false, directory: false });

/** Subscribes to an application event; the disposer works at once, even before the subscription is set up. */
export function listenBridge<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
  let cancelled = false;
  let unlisten: (() => void) | null = null;
  listen<T>(event, handler).then(
    (off) => {
      if (cancelled) off();
      else unlisten = off;
    },
    (error: unknown) => logError('ipc', `listening to ${event} failed:`, error),
  );
  return () => {
    cancelled = true;
    const off = unlisten;
    unlisten = null;
    off?.();
  };
}
