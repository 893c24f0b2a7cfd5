import type { SftpProgress } from './sftpTransport';

export interface TransferRow {
  name: string;
  transferred: number;
  total: number;
}

export type TransferRows = Readonly<Record<string, TransferRow>>;

/** The rows after one progress event: only events of this transport count; `done` removes its row. */
export function applyProgress(rows: TransferRows, event: SftpProgress, transportId: string): TransferRows {
  if (event.sessionId !== transportId) return rows;
  if (event.done) {
    if (!(event.transferId in rows)) return rows;
    const { [event.transferId]: _finished, ...rest } = rows;
    return rest;
  }
  return { ...rows, [event.transferId]: { name: event.name, transferred: event.transferred, total: event.total } };
}

/** Whole percent done, 0 to 100. */
export function transferPercent(row: Pick<TransferRow, 'transferred' | 'total'>): number {
  if (row.total <= 0) return 0;
  return Math.min(100, Math.floor((row.transferred / row.total) * 100));
}

/** A transfer id: the prefix ("dl" or "up"), the time in milliseconds and six random base-36 characters. */
export function newTransferId(prefix: 'dl' | 'up'): string {
  const random = Math.random().toString(36).slice(2).padEnd(6, '0').slice(0, 6);
  return `${prefix}-${Date.now()}-${random}`;
}
