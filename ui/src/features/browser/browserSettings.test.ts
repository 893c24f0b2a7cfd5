import { beforeEach, describe, expect, it } from 'vitest';
import {
  BROWSER_DEFAULT_FALLBACK,
  BROWSER_DEFAULT_URL_STORAGE_KEY,
  normalizeBrowserUrl,
  readBrowserDefaultUrl,
  writeBrowserDefaultUrl,
} from './browserSettings';

describe('normalizeBrowserUrl', () => {
  it.each([
    ['', BROWSER_DEFAULT_FALLBACK],
    ['   ', BROWSER_DEFAULT_FALLBACK],
    ['example.test', 'https://example.test'],
    ['  example.test/a?b  ', 'https://example.test/a?b'],
    ['HTTP://Example.test', 'HTTP://Example.test'],
    ['https://example.test', 'https://example.test'],
    ['about:blank', 'about:blank'],
    ['data:text/plain,hi', 'data:text/plain,hi'],
    ['ftp://example.test', 'https://ftp://example.test'],
    ['localhost:8080', 'https://localhost:8080'],
  ])('%j gives %j', (text, expected) => {
    expect(normalizeBrowserUrl(text)).toBe(expected);
  });
});

describe('stored default address', () => {
  beforeEach(() => localStorage.clear());

  it('falls back when nothing or something unusable is stored', () => {
    expect(readBrowserDefaultUrl()).toBe(BROWSER_DEFAULT_FALLBACK);
    localStorage.setItem(BROWSER_DEFAULT_URL_STORAGE_KEY, 'https://exa mple');
    expect(readBrowserDefaultUrl()).toBe(BROWSER_DEFAULT_FALLBACK);
  });

  it.each([
    ['example.test', 'https://example.test'],
    ['http://intranet.test/', 'http://intranet.test/'],
    ['about:blank', 'about:blank'],
  ])('stores %j as %j', (text, expected) => {
    writeBrowserDefaultUrl(text);
    expect(localStorage.getItem(BROWSER_DEFAULT_URL_STORAGE_KEY)).toBe(expected);
    expect(readBrowserDefaultUrl()).toBe(expected);
  });

  it.each(['ftp://example.test/', 'javascript:alert(1)', 'data:text/html,x'])(
    'ignores %j and keeps the previous default',
    (text) => {
      writeBrowserDefaultUrl('https://kept.test/');
      writeBrowserDefaultUrl(text);
      expect(readBrowserDefaultUrl()).toBe('https://kept.test/');
    },
  );

  it('clearing restores the fallback', () => {
    writeBrowserDefaultUrl('https://kept.test/');
    writeBrowserDefaultUrl('  ');
    expect(localStorage.getItem(BROWSER_DEFAULT_URL_STORAGE_KEY)).toBeNull();
    expect(readBrowserDefaultUrl()).toBe(BROWSER_DEFAULT_FALLBACK);
  });
});
