import { describe, expect, it } from 'vitest';
import { cutEscapedText, fittedListing, frameTextsOfText, framesOfText, MAX_FRAME_BYTES } from './frameSize';
import { utf8Length } from '../../lib/utf8';

const encodedBytes = (value: unknown) => new TextEncoder().encode(JSON.stringify(value)).length;

describe('frame sizes', () => {
  it.each([
    ['plain text', 'hello world '.repeat(90000)],
    ['lines that fit one frame', 'QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=\r\n'.repeat(10000)],
    ['escapes', '\x1b[0m'.repeat(200000)],
    ['quotes and back-slashes', '"\\'.repeat(300000)],
    ['accents and emoji', 'é😀€'.repeat(150000)],
    ['lone surrogates', '\ud800x\udfff'.repeat(100000)],
    ['an empty text', ''],
  ])('%s: every frame fits, pieces join to the text, and no code point is split', (_name, text) => {
    const envelope = { type: 'data' as const, stream: 'pane-1', payload: '' };
    const pieces = framesOfText(envelope, text);
    for (const frame of pieces) expect(encodedBytes(frame)).toBeLessThanOrEqual(MAX_FRAME_BYTES);
    expect(pieces.map((frame) => frame.payload).join('')).toBe(text);
    expect(frameTextsOfText(envelope, text)).toEqual(pieces.map((frame) => JSON.stringify(frame)));
    const splitPairs = pieces.slice(1).filter((frame, i) => /[\ud800-\udbff]$/.test(pieces[i].payload) && /^[\udc00-\udfff]/.test(frame.payload));
    expect(splitPairs).toEqual([]);
  });

  it('cuts right at the budget, never before it', () => {
    expect(cutEscapedText('\x1b\x1b\x1b', 12)).toEqual(['\x1b\x1b', '\x1b']);
    expect(cutEscapedText('ab😀', 5)).toEqual(['ab', '😀']);
  });

  it('measures UTF-8 as the encoder does', () => {
    const text = 'aé€😀\ud800';
    expect(utf8Length(text)).toBe(new TextEncoder().encode(text).length);
  });

  it('cuts a listing too large for one frame and says so', () => {
    const files = Array.from({ length: 20000 }, (_, i) => ({ name: `file-${i}-${'x'.repeat(20)}.log`, type: '-', size: i }));
    const envelope = { type: 'sftp', stream: 'p' };
    const fitted = fittedListing(envelope, { path: '/var/log', files });
    expect(fitted.truncated).toBe(true);
    expect(fitted.files.length).toBeGreaterThan(1000);
    expect(fitted.files).toEqual(files.slice(0, fitted.files.length));
    expect(encodedBytes({ ...envelope, payload: fitted })).toBeLessThanOrEqual(MAX_FRAME_BYTES);
    expect(encodedBytes({ ...envelope, payload: { ...fitted, files: files.slice(0, fitted.files.length + 1) } })).toBeGreaterThan(MAX_FRAME_BYTES);
    const small = { path: '/', files: files.slice(0, 3) };
    expect(fittedListing(envelope, small)).toBe(small);
  });
});
