import { afterEach, describe, expect, it, vi } from 'vitest';
import { installPerfHud } from './perfHud';

function overlays(): HTMLElement[] {
  return Array.from(document.body.children).filter((el) => el.getAttribute('aria-hidden') === 'true') as HTMLElement[];
}

describe('performance overlay', () => {
  afterEach(() => {
    window.__perfHud?.stop();
    vi.useRealTimers();
  });

  it('is installed once per page and measures while hidden', () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'performance'] });
    const handle = installPerfHud();
    expect(installPerfHud()).toBe(handle);
    expect(overlays()).toHaveLength(1);
    handle.toggle();
    vi.advanceTimersByTime(1100);
    const [overlay] = overlays();
    expect(overlay.style.display).toBe('none');
    expect(overlay.textContent).toMatch(/^fps {3}\d+\nframe \d+\.\d \/ \d+ ms\njank {2}\d+%/);
  });

  it('stop removes the overlay and the handle; a new install makes a new one', () => {
    const first = installPerfHud();
    first.stop();
    expect(overlays()).toHaveLength(0);
    expect(window.__perfHud).toBeUndefined();
    const second = installPerfHud();
    expect(second).not.toBe(first);
    expect(overlays()).toHaveLength(1);
  });
});
