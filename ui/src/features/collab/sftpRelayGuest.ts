// The guest's side of the SFTP relay: each request waits under its id for the host's result
// frames. Transfers arrive or leave whole, or end with an error.
import type { CollabClientMessage, CollabServerMessage } from './frames';
import {
  chunkCount,
  cutChunks,
  DOWNLOAD_IDLE_MS,
  pausesBefore,
  RELAY_TEXTS,
  requestIdMaker,
  RPC_CHUNK,
  RPC_TIMEOUT_MS,
  UPLOAD_PAUSE_MS,
  UPLOAD_REPLY_MS,
  wholeDownload,
} from './sftpRelayRules';

export type RelayReply = Record<string, unknown>;
export type RelayProgress = (done: number, total: number) => void;
type ResultFrame = Extract<CollabServerMessage, { type: 'sftp-rpc-result' }>;

export interface GuestLink {
  isOpen(): boolean;
  send(frame: Extract<CollabClientMessage, { type: 'sftp-rpc' }>): void;
}

interface Waiter {
  finish(frame: ResultFrame): void;
  end(error: string): void;
  chunk?(frame: ResultFrame & { chunk: string }): void;
}

const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export class SftpRelayGuest {
  private readonly waiting = new Map<string, Waiter>();

  constructor(
    private readonly link: GuestLink,
    private readonly nextId: () => string = requestIdMaker(),
  ) {}

  rpc(stream: string, op: string, args: Record<string, unknown>): Promise<RelayReply> {
    if (!this.link.isOpen()) return Promise.resolve({ error: RELAY_TEXTS.notConnected });
    const reqId = this.nextId();
    return new Promise((resolve) => {
      const timer = setTimeout(() => end(RELAY_TEXTS.timedOut), RPC_TIMEOUT_MS);
      const settle = (reply: RelayReply) => {
        clearTimeout(timer);
        this.waiting.delete(reqId);
        resolve(reply);
      };
      const end = (error: string) => settle({ error });
      this.waiting.set(reqId, {
        finish: (frame) => settle(frame.error !== undefined ? { error: frame.error } : asReply(frame.result)),
        end,
      });
      this.link.send({ type: 'sftp-rpc', op, args, reqId, stream });
    });
  }

  download(stream: string, remotePath: string, onProgress?: RelayProgress): Promise<{ base64: string } | { error: string }> {
    if (!this.link.isOpen()) return Promise.resolve({ error: RELAY_TEXTS.notConnected });
    const reqId = this.nextId();
    const pieces = new Map<number, string>();
    let total = 0;
    let broken = false;
    return new Promise((resolve) => {
      let timer = setTimeout(() => end(RELAY_TEXTS.downloadTimedOut), DOWNLOAD_IDLE_MS);
      const settle = (reply: { base64: string } | { error: string }) => {
        clearTimeout(timer);
        this.waiting.delete(reqId);
        resolve(reply);
      };
      const end = (error: string) => settle({ error });
      this.waiting.set(reqId, {
        chunk: (frame) => {
          clearTimeout(timer);
          timer = setTimeout(() => end(RELAY_TEXTS.downloadTimedOut), DOWNLOAD_IDLE_MS);
          const { seq, chunk } = frame;
          const count = frame.total ?? 0;
          if (total === 0) total = count;
          if (!Number.isInteger(seq) || count !== total || seq! < 0 || seq! >= total || chunk.length > RPC_CHUNK) broken = true;
          else pieces.set(seq!, chunk);
          onProgress?.((seq ?? 0) + 1, count);
        },
        finish: (frame) => {
          if (frame.error !== undefined) return end(frame.error);
          const size = (frame.result as { size?: unknown } | undefined)?.size;
          const base64 = broken ? null : wholeDownload(pieces, total, size);
          settle(base64 === null ? { error: RELAY_TEXTS.downloadIncomplete } : { base64 });
        },
        end,
      });
      this.link.send({ type: 'sftp-rpc', op: 'download', args: { remotePath }, reqId, stream });
    });
  }

  async upload(stream: string, remotePath: string, base64: string, onProgress?: RelayProgress): Promise<RelayReply> {
    if (!this.link.isOpen()) return { error: RELAY_TEXTS.notConnected };
    const reqId = this.nextId();
    const pieces = cutChunks(base64);
    const total = chunkCount(base64.length);
    let timer: ReturnType<typeof setTimeout> | null = null;
    let ended = false;
    const reply = new Promise<RelayReply>((resolve) => {
      const settle = (answer: RelayReply) => {
        if (timer !== null) clearTimeout(timer);
        ended = true;
        this.waiting.delete(reqId);
        resolve(answer);
      };
      const end = (error: string) => settle({ error });
      this.waiting.set(reqId, {
        finish: (frame) => settle(frame.error !== undefined ? { error: frame.error } : frame.result !== undefined ? asReply(frame.result) : { ok: true }),
        end,
      });
      void (async () => {
        for (let seq = 0; seq < total && !ended; seq += 1) {
          if (pausesBefore(seq)) await wait(UPLOAD_PAUSE_MS);
          if (ended) return;
          if (!this.link.isOpen()) return end(RELAY_TEXTS.connectionLost);
          this.link.send({ type: 'sftp-rpc', op: 'upload', reqId, stream, args: { remotePath, chunk: pieces[seq], seq, total } });
          onProgress?.(seq + 1, total);
        }
        if (!ended) timer = setTimeout(() => end(RELAY_TEXTS.timedOut), UPLOAD_REPLY_MS);
      })();
    });
    return reply;
  }

  /** A result frame from the host; frames for requests that do not wait are ignored. */
  receive(frame: ResultFrame): void {
    const waiter = this.waiting.get(frame.reqId);
    if (!waiter) return;
    if (typeof frame.chunk === 'string' && frame.done !== true) {
      if (waiter.chunk) waiter.chunk(frame as ResultFrame & { chunk: string });
      return;
    }
    waiter.finish(frame);
  }

  /** Ends every waiting request with `error`. */
  endAll(error: string): void {
    for (const waiter of [...this.waiting.values()]) waiter.end(error);
  }
}

function asReply(result: unknown): RelayReply {
  return result !== null && typeof result === 'object' ? (result as RelayReply) : {};
}
