export const AI_PANEL_WIDTH_KEY = 'vantrel.aiPanelWidth';
export const AI_PANEL_DEFAULT_WIDTH = 360;
const MIN_WIDTH = 280;
const MAX_WIDTH = 760;
// The panel resizes itself while the root lays out its column: the root hears each change.
const WIDTH_CHANGED_EVENT = 'vantrel-ai-panel-width-changed';

export const clampPanelWidth = (width: number) => Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, width));

/** The assistant panel's stored width in pixels, kept between 280 and 760; 360 when unknown. */
export function readStoredPanelWidth(): number {
  try {
    const raw = window.localStorage.getItem(AI_PANEL_WIDTH_KEY);
    const width = raw === null ? NaN : Number(raw);
    if (!Number.isFinite(width)) return AI_PANEL_DEFAULT_WIDTH;
    return clampPanelWidth(width);
  } catch {
    return AI_PANEL_DEFAULT_WIDTH;
  }
}

/** Stores a width (clamped) and tells the listeners; returns what was stored. */
export function writePanelWidth(width: number): number {
  const clamped = clampPanelWidth(Math.round(width));
  try {
    window.localStorage.setItem(AI_PANEL_WIDTH_KEY, String(clamped));
  } catch {
    // A refused write only forgets the width for the next start.
  }
  window.dispatchEvent(new CustomEvent<number>(WIDTH_CHANGED_EVENT, { detail: clamped }));
  return clamped;
}

export function onPanelWidthChange(listener: (width: number) => void): () => void {
  const handle = (event: Event) => listener((event as CustomEvent<number>).detail);
  window.addEventListener(WIDTH_CHANGED_EVENT, handle);
  return () => window.removeEventListener(WIDTH_CHANGED_EVENT, handle);
}
