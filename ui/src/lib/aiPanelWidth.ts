export const AI_PANEL_WIDTH_KEY = 'vantrel.aiPanelWidth';
export const AI_PANEL_DEFAULT_WIDTH = 360;
const MIN_WIDTH = 280;
const MAX_WIDTH = 760;

/** The assistant panel's stored width in pixels, kept between 280 and 760; 360 when unknown. */
export function readStoredPanelWidth(): number {
  try {
    const raw = window.localStorage.getItem(AI_PANEL_WIDTH_KEY);
    const width = raw === null ? NaN : Number(raw);
    if (!Number.isFinite(width)) return AI_PANEL_DEFAULT_WIDTH;
    return Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, width));
  } catch {
    return AI_PANEL_DEFAULT_WIDTH;
  }
}
