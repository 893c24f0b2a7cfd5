import type { ChannelHandler, ChannelRef, GuiHostIpc } from '../lib/ipc';
import { errorText } from '../lib/errorText';
import { logError } from '../lib/log';

/** Hands one message to the backend; resolves with its reply, rejects with its failure. */
export type PostMessage = (message: [token: string, command: string, payload: string, ...texts: string[]]) => Promise<unknown>;

/** Strings from this length on travel beside the payload's JSON, which names each {"__text__": i}. */
export const LONG_TEXT = 64 * 1024;

type WellFormed = string & { isWellFormed(): boolean };

/**
 * The payload's JSON and its long texts. The shell would lex a long text's JSON escape again
 * character by character, so it goes as it is; one with a lone surrogate stays in the JSON,
 * which escapes it, as the shell's conversion to UTF-8 could not carry it.
 */
export function payloadMessage(args: object, stringify: typeof JSON.stringify = JSON.stringify): [payload: string, ...texts: string[]] {
  const texts: string[] = [];
  const payload = stringify(args, (_key, value: unknown) => {
    if (typeof value !== 'string' || value.length < LONG_TEXT || !(value as WellFormed).isWellFormed()) return value;
    texts.push(value);
    return { __text__: texts.length - 1 };
  });
  return [payload, ...texts];
}

/** Batches of channel texts or events, in order: an array, or an object keyed "0", "1", ... */
export type Batch<T> = readonly T[] | Readonly<Record<string, T>>;

/** What the backend calls in the page: the entry points of pushed messages. */
export interface GuiHostDelivery {
  /**
   * A batch of channel messages, in order. The promise it returns holds the next batch back
   * until every handler has taken its message.
   */
  __deliver(id: number, texts: Batch<string>, json: number | boolean): true | Promise<true>;
  /** A batch of application events: names[i] with the JSON text payloads[i]. */
  __event(names: Batch<string>, payloads: Batch<string>): true;
}

export type InjectedGuiHostIpc = GuiHostIpc & GuiHostDelivery;

/** The reply to a pull of a channel: its next batch, or null once its sender is gone. */
type TakenBatch = { texts: Batch<string>; json: number | boolean } | null;

// Keyed batches keep their order: integer keys enumerate in ascending order.
function inOrder<T>(batch: Batch<T>): T[] {
  return Object.values(batch);
}

/**
 * The page's IPC object. `post` and `token` stay inside this closure: nothing of the object
 * reveals them, and what the page changes on globals after start-up does not reach them.
 */
export function createGuiHostIpc(post: PostMessage, token: string): InjectedGuiHostIpc {
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const channels = new Map<number, ChannelHandler>();
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  let nextChannel = 1;

  const send = (command: string, args: object | undefined) =>
    post([token, String(command), ...payloadMessage(args === undefined ? {} : args, stringify)]);

  // One request in flight per pulled channel: the next is asked for once the handler has taken
  // the last batch, which is what lets the backend go on. A closed channel is pulled to its end
  // all the same, its messages dropped, so that its sender is never held by a page that left.
  const pull = async (id: number) => {
    for (;;) {
      let batch: TakenBatch;
      try {
        batch = (await send('plugin:channel|take', { id })) as TakenBatch;
      } catch (error) {
        logError('ipc', 'pulling a channel failed', error);
        return;
      }
      if (batch === null) {
        channels.delete(id);
        return;
      }
      const handled = ipc.__deliver(id, batch.texts, batch.json);
      if (handled !== true) await handled;
    }
  };

  const ipc: InjectedGuiHostIpc = {
    capabilities: Object.freeze({ childWebViews: true }),
    invoke(command, args) {
      return send(command, args).then(
        (value) => value,
        (error: unknown) => Promise.reject(errorText(error)),
      );
    },
    channel(onMessage, options) {
      const id = nextChannel++;
      channels.set(id, onMessage);
      // Asked before the channel goes out with a call: the backend then never pushes to it.
      if (options?.pulled) void pull(id);
      return { __channel__: id };
    },
    closeChannel(ref: ChannelRef) {
      if (ref && typeof ref.__channel__ === 'number') channels.delete(ref.__channel__);
    },
    async listen(event, handler) {
      const name = String(event);
      let set = listeners.get(name);
      if (!set) {
        set = new Set();
        listeners.set(name, set);
      }
      set.add(handler);
      await ipc.invoke('plugin:event|listen', { event: name });
      const subscribed = set;
      return () => {
        subscribed.delete(handler);
        if (subscribed.size === 0 && listeners.get(name) === subscribed) {
          listeners.delete(name);
          ipc.invoke('plugin:event|unlisten', { event: name }).catch(() => {});
        }
      };
    },
    __deliver(id, texts, json) {
      const onMessage = channels.get(id);
      if (!onMessage) return true;
      const waits: Promise<unknown>[] = [];
      for (const text of inOrder(texts)) {
        try {
          const result = onMessage(json ? parse(text) : text);
          if (result && typeof result.then === 'function') waits.push(result.catch(() => {}));
        } catch (error) {
          logError('ipc', 'channel handler failed', error);
        }
      }
      return waits.length ? Promise.all(waits).then(() => true as const) : true;
    },
    __event(names, payloads) {
      const payloadList = inOrder(payloads);
      inOrder(names).forEach((name, index) => {
        const set = listeners.get(name);
        if (!set) return;
        const payload: unknown = parse(payloadList[index]);
        for (const handler of [...set]) {
          try {
            handler(payload);
          } catch (error) {
            logError('ipc', 'event handler failed', error);
          }
        }
      });
      return true;
    },
  };
  return Object.freeze(ipc);
}
