import { buildPreviewSurface } from './lib/previewSurface';

/** Installs a complete window.api that works without the backend; does nothing when one exists. */
export function installBrowserApiMock(): void {
  if (typeof window === 'undefined' || window.api) return;
  window.api = buildPreviewSurface();
  window.__VANTREL_BROWSER_MOCK__ = true;
  window.__VANTREL_TRIGGER_UPDATE__ = (status) => {
    for (const handler of [...(window.__VANTREL_UPDATE_HANDLERS__ ?? [])]) handler(status);
  };
}
