import { afterEach, describe, expect, it } from 'vitest';
import { addressFromInput, blockedHost, navigationTarget, ownPolicyBlocksFrame } from './browserAddress';
import { BROWSER_DEFAULT_FALLBACK, writeBrowserDefaultUrl } from './browserSettings';

afterEach(() => localStorage.clear());

describe('addressFromInput', () => {
  it('loads text without a scheme over HTTPS and keeps web addresses', () => {
    expect(addressFromInput(' example.test/path ')).toBe('https://example.test/path');
    expect(addressFromInput('http://127.0.0.1:8080/')).toBe('http://127.0.0.1:8080/');
  });

  it('opens the stored default for an empty submission', () => {
    expect(addressFromInput('   ')).toBe(BROWSER_DEFAULT_FALLBACK);
    writeBrowserDefaultUrl('start.example.test');
    expect(addressFromInput('')).toBe('https://start.example.test');
  });
});

describe('navigationTarget', () => {
  it('navigates only to an address the view does not already show', () => {
    expect(navigationTarget('https://a.test/', 'https://a.test/')).toBeNull();
    expect(navigationTarget('https://b.test/', 'https://a.test/')).toBe('https://b.test/');
  });
});

describe('frame mode', () => {
  it('names the host of a blocked site, or the whole text when it does not parse', () => {
    expect(blockedHost('https://Example.test:8443/a?b')).toBe('example.test:8443');
    expect(blockedHost('not a url')).toBe('not a url');
  });

  it.each([
    ['https://example.test/', false],
    ['about:blank', false],
    ['http://example.test/', true],
    ['data:text/html,x', true],
    ['not a url', true],
  ])('%s blocked by our own policy: %s', (url, blocked) => {
    expect(ownPolicyBlocksFrame(url)).toBe(blocked);
  });
});
