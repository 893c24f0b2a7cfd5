// The host's pieces of guests' uploads, by request id, until the last piece arrives. What a
// guest can make the host hold is bounded: a few uploads each, a total that one 25 MiB file
// fits in, and nothing kept once a guest goes quiet, loses write access or leaves.
import { RELAY_TEXTS } from './sftpRelayRules';

export const MAX_UPLOADS_PER_GUEST = 4;
export const MAX_HELD_CHARS = 35_000_000;
export const UPLOAD_IDLE_MS = 120000;

interface Accumulator {
  guest: string;
  remotePath: string;
  total: number;
  pieces: Map<number, string>;
  chars: number;
  timer: ReturnType<typeof setTimeout>;
}

export type PieceOutcome =
  /** More pieces are awaited. */
  | { kind: 'held' }
  /** The last index arrived: the whole text when every piece is there. */
  | { kind: 'last'; remotePath: string; base64: string | null }
  /** Refused; the request is answered with this error once and its later pieces are ignored. */
  | { kind: 'refused'; error: string }
  | { kind: 'ignored' };

export interface Piece {
  remotePath: string;
  chunk: string;
  seq: number;
  total: number;
}

export class UploadAccumulators {
  private readonly uploads = new Map<string, Accumulator>();
  // Requests already answered with a refusal, so that their remaining pieces start nothing.
  private readonly refused = new Map<string, { guest: string; timer: ReturnType<typeof setTimeout> }>();
  private held = 0;

  add(guest: string, reqId: string, piece: Piece): PieceOutcome {
    if (this.refused.has(reqId)) return { kind: 'ignored' };
    let upload = this.uploads.get(reqId);
    if (upload && upload.guest !== guest) return { kind: 'ignored' };
    if (!upload) {
      const open = [...this.uploads.values()].filter((u) => u.guest === guest).length;
      if (open >= MAX_UPLOADS_PER_GUEST) return this.refuse(guest, reqId, RELAY_TEXTS.tooManyUploads);
      upload = { guest, remotePath: piece.remotePath, total: piece.total, pieces: new Map(), chars: 0, timer: this.idleTimer(reqId) };
      this.uploads.set(reqId, upload);
    } else {
      clearTimeout(upload.timer);
      upload.timer = this.idleTimer(reqId);
    }
    if (piece.total !== upload.total) return this.last(reqId, upload, false);
    const previous = upload.pieces.get(piece.seq)?.length ?? 0;
    if (this.held - previous + piece.chunk.length > MAX_HELD_CHARS) {
      this.drop(reqId);
      return this.refuse(guest, reqId, RELAY_TEXTS.uploadsTooLarge);
    }
    upload.pieces.set(piece.seq, piece.chunk);
    upload.chars += piece.chunk.length - previous;
    this.held += piece.chunk.length - previous;
    if (piece.seq !== upload.total - 1) return { kind: 'held' };
    return this.last(reqId, upload, upload.pieces.size === upload.total);
  }

  /** Characters held in all. */
  heldChars(): number {
    return this.held;
  }

  count(): number {
    return this.uploads.size;
  }

  /** Forgets the uploads of every guest that `keep` does not accept. */
  dropGuestsExcept(keep: (guest: string) => boolean): void {
    for (const [reqId, upload] of [...this.uploads]) if (!keep(upload.guest)) this.drop(reqId);
    for (const [reqId, entry] of [...this.refused]) {
      if (keep(entry.guest)) continue;
      clearTimeout(entry.timer);
      this.refused.delete(reqId);
    }
  }

  clear(): void {
    this.dropGuestsExcept(() => false);
  }

  private last(reqId: string, upload: Accumulator, whole: boolean): PieceOutcome {
    const base64 = whole ? Array.from({ length: upload.total }, (_, seq) => upload.pieces.get(seq)).join('') : null;
    this.drop(reqId);
    return { kind: 'last', remotePath: upload.remotePath, base64 };
  }

  private refuse(guest: string, reqId: string, error: string): PieceOutcome {
    const timer = setTimeout(() => this.refused.delete(reqId), UPLOAD_IDLE_MS);
    this.refused.set(reqId, { guest, timer });
    return { kind: 'refused', error };
  }

  private idleTimer(reqId: string): ReturnType<typeof setTimeout> {
    return setTimeout(() => this.drop(reqId), UPLOAD_IDLE_MS);
  }

  private drop(reqId: string): void {
    const upload = this.uploads.get(reqId);
    if (!upload) return;
    clearTimeout(upload.timer);
    this.held -= upload.chars;
    this.uploads.delete(reqId);
  }
}
