import { debugLog } from '../../lib/log';

export const FINAL_FIT_RETRY_DELAYS_MS = [80, 240, 520, 900, 1400] as const;

/** What the fit engine needs of the terminal, its fit add-on and its renderer. */
export interface FitTarget {
  readonly cols: number;
  readonly rows: number;
  fit(): void;
  /** Clears the renderer's glyph atlas (when it has one) and redraws every row. */
  flushGlyphs(): void;
}

export interface FitInputs {
  container: () => HTMLElement | null;
  target: () => FitTarget | null;
  shellReady: () => boolean;
  sendResize: (cols: number, rows: number, width: number, height: number) => void;
  sessionId: string;
  paneId: string;
}

interface Snapshot {
  width: number;
  height: number;
  cols: number;
  rows: number;
}

export interface TerminalFit {
  syncFit(): boolean;
  syncRemotePty(force?: boolean): void;
  scheduleFit(notifyRemote: boolean, forceSync?: boolean): void;
  scheduleFinalFitRetries(): void;
  /** True only while the engine's own scheduled fit resizes the grid. */
  readonly suppressResizeSyncRef: { current: boolean };
  resetFitState(): void;
}

function measure(container: HTMLElement): { width: number; height: number } | null {
  const width = Math.floor(container.clientWidth);
  const height = Math.floor(container.clientHeight);
  return width > 2 && height > 2 ? { width, height } : null;
}

/**
 * Keeps the grid, the glyph atlas and the remote pseudo-terminal in step: fits coalesce into one
 * animation frame, and force and notify asked by any call of that frame survive re-scheduling.
 */
export function createTerminalFit(inputs: FitInputs): TerminalFit {
  let pendingFrame: number | null = null;
  let lastFit: Snapshot | null = null;
  let lastSent: { cols: number; rows: number } | null = null;
  let pendingForce = false;
  let pendingNotify = false;
  let retryTimers: ReturnType<typeof setTimeout>[] = [];
  const suppressResizeSyncRef = { current: false };

  const clearRetries = () => {
    for (const timer of retryTimers) clearTimeout(timer);
    retryTimers = [];
  };

  const syncFit = (): boolean => {
    const container = inputs.container();
    const target = inputs.target();
    if (!container || !target) return false;
    const size = measure(container);
    if (!size) return false;
    target.fit();
    lastFit = { ...size, cols: target.cols, rows: target.rows };
    return true;
  };

  const syncRemotePty = (force = false): void => {
    const container = inputs.container();
    const target = inputs.target();
    if (!container || !target || !inputs.shellReady()) return;
    const { cols, rows } = target;
    if (!force && lastSent && lastSent.cols === cols && lastSent.rows === rows) return;
    lastSent = { cols, rows };
    inputs.sendResize(cols, rows, Math.floor(container.clientWidth), Math.floor(container.clientHeight));
  };

  const runFrame = (notifyArgument: boolean): void => {
    pendingFrame = null;
    const container = inputs.container();
    const target = inputs.target();
    if (!container || !target) return;
    const size = measure(container);
    if (!size) return;
    const force = pendingForce;
    const notify = notifyArgument || pendingNotify;
    pendingForce = false;
    pendingNotify = false;
    if (lastFit && lastFit.width === size.width && lastFit.height === size.height && !force) return;
    if (!lastFit || lastFit.width !== size.width || lastFit.height !== size.height) {
      suppressResizeSyncRef.current = true;
      try {
        target.fit();
      } finally {
        suppressResizeSyncRef.current = false;
      }
    }
    if (force) target.flushGlyphs();
    const next: Snapshot = { ...size, cols: target.cols, rows: target.rows };
    const changed =
      !lastFit ||
      lastFit.width !== next.width ||
      lastFit.height !== next.height ||
      lastFit.cols !== next.cols ||
      lastFit.rows !== next.rows;
    lastFit = next;
    debugLog('terminal', notify ? 'fit+resize' : 'fit', {
      paneId: inputs.paneId,
      sessionId: inputs.sessionId,
      ...next,
      force,
    });
    if (!notify || !inputs.shellReady()) return;
    if (!changed && !force) return;
    syncRemotePty(force);
  };

  const scheduleFit = (notifyRemote: boolean, forceSync = false): void => {
    if (!inputs.container() || !inputs.target()) return;
    if (forceSync) pendingForce = true;
    if (notifyRemote) pendingNotify = true;
    if (pendingFrame !== null) cancelAnimationFrame(pendingFrame);
    pendingFrame = requestAnimationFrame(() => runFrame(notifyRemote));
  };

  const scheduleFinalFitRetries = (): void => {
    clearRetries();
    retryTimers = FINAL_FIT_RETRY_DELAYS_MS.map((delay) => setTimeout(() => scheduleFit(true, true), delay));
  };

  const resetFitState = (): void => {
    if (pendingFrame !== null) cancelAnimationFrame(pendingFrame);
    pendingFrame = null;
    clearRetries();
    pendingForce = false;
    pendingNotify = false;
    suppressResizeSyncRef.current = false;
    lastFit = null;
    lastSent = null;
  };

  return { syncFit, syncRemotePty, scheduleFit, scheduleFinalFitRetries, suppressResizeSyncRef, resetFitState };
}
