import { afterEach, describe, expect, it, vi } from 'vitest';
import { installPerfHud } from './perfHud';

function overlays(): HTMLElement[] {
  return Array.from(document.body.children).filter((el) => el.getAttribute('aria-hidden') === 'true') as HTMLElement[];
}

describe('performance overlay', () => {
  afterEach(() => {
    window.__perfHud?.stop();
    vi.useRealTimers();
    vi.unstubAllGlobals();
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

  describe('long tasks', () => {
    // An observer that accepts every type, as WebKitGTK's does, and reports only the supported ones.
    function engineObserving(supported: string[]) {
      const reporters: (() => void)[] = [];
      class EngineObserver {
        static supportedEntryTypes = supported;
        constructor(private readonly callback: (list: { getEntries(): unknown[] }) => void) {}
        observe({ entryTypes }: { entryTypes: string[] }) {
          if (entryTypes.every((type) => supported.includes(type))) {
            reporters.push(() => this.callback({ getEntries: () => [{}, {}] }));
          }
        }
        disconnect() {}
      }
      vi.stubGlobal('PerformanceObserver', EngineObserver);
      return () => reporters.forEach((report) => report());
    }

    it.each([
      ['reports them where the engine supports them', ['longtask', 'mark'], 'long  2/s'],
      ['leaves the line out where the engine lacks them', ['mark', 'measure'], null],
    ])('%s', (_case, supported, line) => {
      const reportTwo = engineObserving(supported);
      vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'performance'] });
      installPerfHud();
      vi.advanceTimersByTime(500);
      reportTwo();
      vi.advanceTimersByTime(600);
      const lines = overlays()[0].textContent?.split('\n') ?? [];
      expect(lines.filter((l) => l.startsWith('long'))).toEqual(line ? [line] : []);
    });
  });
});
