import type { UpdateStatus } from '../../types/api';

export interface BellState {
  status: UpdateStatus;
  /** Download progress, 0 to 100. */
  progress: number;
  version: string | null;
  error: string | null;
  installing: boolean;
}

export const BELL_START: BellState = { status: 'none', progress: 0, version: null, error: null, installing: false };

/** Applies one status report: the bell always shows the last one. */
export function bellReport(state: BellState, status: UpdateStatus, text?: string, progress?: number): BellState {
  const next: BellState = { ...state, status };
  if (status === 'error') {
    next.error = text || 'Update failed';
    next.installing = false;
  } else {
    next.error = null;
    if (text !== undefined) next.version = text;
  }
  if (progress !== undefined) next.progress = progress;
  return next;
}

export function bellHasBadge(status: UpdateStatus): boolean {
  return status === 'available' || status === 'ready' || status === 'error';
}

export interface BellButton {
  label: string;
  disabled: boolean;
}

export type BellContent =
  | { kind: 'empty' }
  | { kind: 'error'; message: string }
  | { kind: 'update'; dot: 'loading' | 'ready'; title: string; progress: number | null; button: BellButton | null };

/**
 * What the panel shows below its heading. `installOffered` is false under the GUI host: there
 * an update installs and restarts as soon as it is accepted, so "Install now" would install
 * nothing and is not offered.
 */
export function bellContent(state: BellState, installOffered: boolean): BellContent {
  if (state.status === 'error') return { kind: 'error', message: state.error ?? 'Update failed' };
  if (state.status !== 'available' && state.status !== 'ready') return { kind: 'empty' };
  const available = state.status === 'available';
  const label = state.installing ? 'Installing...' : available ? `Downloading ${Math.round(state.progress)}%` : 'Install now';
  return {
    kind: 'update',
    dot: available ? 'loading' : 'ready',
    title: `Version ${state.version ?? '...'} available`,
    progress: available ? state.progress : null,
    button: available || installOffered ? { label, disabled: available || state.installing } : null,
  };
}

/** The development row with its mock triggers: in development builds and in the browser preview. */
export function devRowShown(developmentBuild: boolean, inGuiHost: boolean): boolean {
  return developmentBuild || !inGuiHost;
}

/** The panel hangs 6 px below the bell, its right edge on the bell's right edge. */
export function panelPosition(button: Pick<DOMRect, 'bottom' | 'right'>, windowWidth: number): { top: number; right: number } {
  return { top: button.bottom + 6, right: windowWidth - button.right };
}
