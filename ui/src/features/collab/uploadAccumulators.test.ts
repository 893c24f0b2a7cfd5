import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MAX_HELD_CHARS, UPLOAD_IDLE_MS, UploadAccumulators } from './uploadAccumulators';
import { RPC_CHUNK } from './sftpRelayRules';

const piece = (seq: number, total: number, chunk = 'AAAA', remotePath = '/srv/share/f') => ({ remotePath, chunk, seq, total });

describe('UploadAccumulators', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('gives the whole text at the last index when every piece came, and then holds nothing', () => {
    const uploads = new UploadAccumulators();
    expect(uploads.add('g1', 'r1', piece(0, 3, 'AAAA'))).toEqual({ kind: 'held' });
    expect(uploads.add('g1', 'r1', piece(1, 3, 'BBBB', '/elsewhere'))).toEqual({ kind: 'held' });
    expect(uploads.add('g1', 'r1', piece(2, 3, 'CC=='))).toEqual({ kind: 'last', remotePath: '/srv/share/f', base64: 'AAAABBBBCC==' });
    expect([uploads.count(), uploads.heldChars()]).toEqual([0, 0]);
  });

  it.each([
    ['a piece went missing', [piece(0, 3), piece(2, 3)]],
    ['the count changed on the way', [piece(0, 3), piece(1, 2)]],
  ])('gives no text when %s', (_, pieces) => {
    const uploads = new UploadAccumulators();
    const outcomes = pieces.map((p) => uploads.add('g1', 'r1', p));
    expect(outcomes.at(-1)).toEqual({ kind: 'last', remotePath: '/srv/share/f', base64: null });
    expect(uploads.count()).toBe(0);
  });

  it('holds at most 4 uploads per guest and ignores the rest of a refused one', () => {
    const uploads = new UploadAccumulators();
    for (const id of ['r1', 'r2', 'r3', 'r4']) expect(uploads.add('g1', id, piece(0, 2))).toEqual({ kind: 'held' });
    expect(uploads.add('g1', 'r5', piece(0, 2))).toEqual({ kind: 'refused', error: 'Too many uploads at once' });
    expect(uploads.add('g1', 'r5', piece(1, 2))).toEqual({ kind: 'ignored' });
    expect(uploads.add('g2', 'r6', piece(0, 2))).toEqual({ kind: 'held' });
    // Another guest cannot add to an upload it did not start.
    expect(uploads.add('g2', 'r1', piece(1, 2))).toEqual({ kind: 'ignored' });
  });

  it('holds at most 35 MB in all', () => {
    const uploads = new UploadAccumulators();
    const big = 'A'.repeat(RPC_CHUNK);
    const fitting = Math.floor(MAX_HELD_CHARS / RPC_CHUNK);
    for (let seq = 0; seq < fitting; seq += 1) uploads.add(seq < 110 ? 'g1' : 'g2', seq < 110 ? 'r1' : 'r2', piece(seq < 110 ? seq : seq - 110, 120, big));
    expect(uploads.heldChars()).toBe(fitting * RPC_CHUNK);
    expect(uploads.add('g2', 'r2', piece(fitting - 110, 120, big))).toEqual({ kind: 'refused', error: 'Uploads too large for the relay' });
    expect(uploads.heldChars()).toBe(110 * RPC_CHUNK);
  });

  it('forgets an upload 120 s after its last piece', () => {
    const uploads = new UploadAccumulators();
    uploads.add('g1', 'r1', piece(0, 3));
    vi.advanceTimersByTime(UPLOAD_IDLE_MS - 1);
    uploads.add('g1', 'r1', piece(1, 3));
    vi.advanceTimersByTime(UPLOAD_IDLE_MS - 1);
    expect(uploads.count()).toBe(1);
    vi.advanceTimersByTime(1);
    expect([uploads.count(), uploads.heldChars()]).toEqual([0, 0]);
    // What comes later starts anew and cannot be whole.
    expect(uploads.add('g1', 'r1', piece(2, 3))).toEqual({ kind: 'last', remotePath: '/srv/share/f', base64: null });
  });

  it('forgets the uploads of guests that lost write access or left', () => {
    const uploads = new UploadAccumulators();
    uploads.add('g1', 'r1', piece(0, 2));
    uploads.add('g2', 'r2', piece(0, 2));
    uploads.dropGuestsExcept((guest) => guest === 'g2');
    expect(uploads.count()).toBe(1);
    expect(uploads.add('g1', 'r1', piece(1, 2))).toEqual({ kind: 'last', remotePath: '/srv/share/f', base64: null });
    uploads.clear();
    expect([uploads.count(), uploads.heldChars()]).toEqual([0, 0]);
    expect(vi.getTimerCount()).toBe(0);
  });
});
