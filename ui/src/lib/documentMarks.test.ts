import { describe, expect, it, vi } from 'vitest';
import { applyPlatformMarks, installVisibilityTracking } from './documentMarks';

describe('document marks', () => {
  it.each([
    'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)',
    'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)',
  ])('gives the Linux marks and no inset whatever the user agent says: %s', (userAgent) => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(userAgent);
    const root = document.createElement('html');
    applyPlatformMarks(root);
    expect([...root.classList]).toEqual(['platform-windows', 'platform-linux']);
    expect(root.style.getPropertyValue('--titlebar-top-inset')).toBe('0px');
  });

  it('keeps app-hidden on the root element while the document is hidden', () => {
    let hidden = true;
    vi.spyOn(document, 'hidden', 'get').mockImplementation(() => hidden);
    installVisibilityTracking();
    const root = document.documentElement;
    expect(root.classList.contains('app-hidden')).toBe(true);
    hidden = false;
    document.dispatchEvent(new Event('visibilitychange'));
    expect(root.classList.contains('app-hidden')).toBe(false);
  });
});
