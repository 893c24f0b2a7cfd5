import { afterEach, describe, expect, it, vi } from 'vitest';
import { esc, formatSize } from './format';
import { randomId } from './randomId';

describe('formatSize', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [1073741823, '1024.0 MB'],
    [1073741824, '1.00 GB'],
    [5 * 1073741824 + 536870912, '5.50 GB'],
  ])('%d bytes is %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe('esc', () => {
  it.each([
    ['<a href="x">Tom & Jerry</a>', '&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&lt;/a&gt;'],
    ['&lt;', '&amp;lt;'],
    ["it's", "it's"],
    [42, '42'],
    [null, ''],
    [undefined, ''],
  ])('escapes %j', (value, text) => {
    expect(esc(value)).toBe(text);
  });
});

describe('randomId', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('is a UUID where the platform has one', () => {
    expect(randomId()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it('falls back to a time-and-random id without crypto.randomUUID', () => {
    vi.stubGlobal('crypto', {});
    const ids = new Set(Array.from({ length: 50 }, () => randomId()));
    expect(ids.size).toBe(50);
    for (const id of ids) expect(id).toMatch(/^vant-[0-9a-z]+-[0-9a-z]{1,8}$/);
  });
});
