/**
 * Marks the root element for the stylesheet. The app runs on Linux only: whatever the web view's
 * user agent claims, the page gets the Linux marks and no title-bar inset.
 */
export function applyPlatformMarks(root: HTMLElement = document.documentElement): void {
  root.style.setProperty('--titlebar-top-inset', '0px');
  root.classList.add('platform-windows', 'platform-linux');
}

/** Keeps `app-hidden` on the root element while the document is hidden, so animations pause. */
export function installVisibilityTracking(): void {
  const update = () => document.documentElement.classList.toggle('app-hidden', document.hidden);
  document.addEventListener('visibilitychange', update);
  update();
}
