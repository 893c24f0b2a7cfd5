/** How far a package download has come, from the events of its progress channel. */
export interface DownloadProgress {
  /** Bytes the package has, when the server said. */
  total: number | null;
  received: number;
  /** The last percentage reported, so that a flood of small chunks reports each figure once. */
  shown: number | null;
}

export const DOWNLOAD_NOT_STARTED: DownloadProgress = { total: null, received: 0, shown: null };

export interface ProgressStep {
  state: DownloadProgress;
  /** The percentage (0 to 100) to report now, or null when it did not change. */
  percent: number | null;
}

function record(value: unknown): Record<string, unknown> | null {
  return typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : null;
}

function positive(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : null;
}

function step(state: DownloadProgress, percent: number | null): ProgressStep {
  if (percent === null || percent === state.shown) return { state, percent: null };
  return { state: { ...state, shown: percent }, percent };
}

/**
 * Applies one channel event ({event: "Started" | "Progress" | "Finished", data}). Without a
 * known length the percentage stays where it is until the download has finished.
 */
export function nextDownloadProgress(state: DownloadProgress, message: unknown): ProgressStep {
  const event = record(message);
  const data = record(event?.data);
  switch (event?.event) {
    case 'Started': {
      const total = positive(data?.contentLength);
      return step({ ...state, total, received: 0 }, total === null ? null : 0);
    }
    case 'Progress': {
      const received = state.received + (positive(data?.chunkLength) ?? 0);
      const next = { ...state, received };
      return step(next, state.total === null ? null : Math.min(100, Math.floor((received * 100) / state.total)));
    }
    case 'Finished':
      return step(state, 100);
    default:
      return { state, percent: null };
  }
}
