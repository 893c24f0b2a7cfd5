import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createTerminalFit, type FitTarget } from './terminalFit';

/** A container whose size the test sets, and a grid of 10 x 20 px cells. */
function setup(shellReady = true) {
  const container = { clientWidth: 800, clientHeight: 400 } as HTMLElement;
  const target = {
    cols: 80,
    rows: 24,
    fits: 0,
    flushes: 0,
    fit() {
      this.fits += 1;
      this.cols = Math.floor(container.clientWidth / 10);
      this.rows = Math.floor(container.clientHeight / 20);
    },
    flushGlyphs() {
      this.flushes += 1;
    },
  };
  const resizes: number[][] = [];
  const state = { ready: shellReady };
  const fit = createTerminalFit({
    container: () => container,
    target: () => target as FitTarget,
    shellReady: () => state.ready,
    sendResize: (...args) => resizes.push(args),
    sessionId: 's',
    paneId: 'p',
  });
  const resizeTo = (width: number, height: number) => {
    (container as { clientWidth: number }).clientWidth = width;
    (container as { clientHeight: number }).clientHeight = height;
  };
  return { fit, target, resizes, resizeTo, state };
}

describe('terminal fit engine', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'setTimeout', 'clearTimeout'] }));
  afterEach(() => vi.useRealTimers());
  const frame = () => vi.advanceTimersToNextFrame();

  it('never fits a container of 2 px, and applies a force asked meanwhile at the first measurable frame', () => {
    const { fit, target, resizes, resizeTo } = setup();
    resizeTo(2, 400);
    expect(fit.syncFit()).toBe(false);
    fit.scheduleFit(true, true);
    frame();
    expect(target.fits).toBe(0);
    resizeTo(800, 400);
    fit.scheduleFit(false);
    frame();
    expect(target.fits).toBe(1);
    expect(target.flushes).toBe(1);
    expect(resizes).toEqual([[80, 20, 800, 400]]);
  });

  it('runs a forced and a plain call of one frame once, forced', () => {
    const { fit, target, resizes } = setup();
    fit.syncFit();
    fit.scheduleFit(true, true);
    fit.scheduleFit(false);
    frame();
    // Same pixel size: no fit, but the atlas is flushed and the size sent again.
    expect(target.fits).toBe(1);
    expect(target.flushes).toBe(1);
    expect(resizes).toHaveLength(1);
  });

  it('sends a new grid once, and nothing for a pixel change that keeps the grid', () => {
    const { fit, resizes, resizeTo } = setup();
    fit.syncFit();
    resizeTo(900, 400);
    fit.scheduleFit(true);
    frame();
    expect(resizes).toEqual([[90, 20, 900, 400]]);
    resizeTo(905, 400);
    fit.scheduleFit(true);
    frame();
    expect(resizes).toHaveLength(1);
  });

  it('sends nothing and records no grid before the shell is ready', () => {
    const { fit, resizes, state } = setup(false);
    fit.syncFit();
    fit.syncRemotePty(true);
    expect(resizes).toEqual([]);
    state.ready = true;
    fit.syncRemotePty();
    expect(resizes).toEqual([[80, 20, 800, 400]]);
  });

  it('marks its own grid change while the fit add-on runs', () => {
    const { fit, target, resizeTo } = setup();
    const seen: boolean[] = [];
    const plainFit = target.fit.bind(target);
    target.fit = () => {
      seen.push(fit.suppressResizeSyncRef.current);
      plainFit();
    };
    resizeTo(700, 300);
    fit.scheduleFit(true);
    frame();
    expect(seen).toEqual([true]);
    expect(fit.suppressResizeSyncRef.current).toBe(false);
  });

  it('retries late with forced fits, and a reset cancels them', () => {
    const { fit, target } = setup();
    fit.syncFit();
    fit.scheduleFinalFitRetries();
    vi.advanceTimersByTime(100);
    frame();
    expect(target.flushes).toBe(1);
    fit.resetFitState();
    vi.advanceTimersByTime(2000);
    expect(target.flushes).toBe(1);
  });
});
