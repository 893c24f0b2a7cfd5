import { startWindowDrag, toggleMaximizeWindow } from './ipc';

/** Strips of the chrome that act as the frameless window's title bar. */
export const DRAG_REGION_SELECTOR = '.workspace-tabs, .workspace-tabs__drag-strip, .sidebar-header, .auth-gate__drag';

/** Controls inside those strips keep their own behaviour. */
export const NO_DRAG_SELECTOR =
  '.window-controls, .window-control, .workspace-tabs__controls-shield, ' +
  'button, a, input, textarea, select, [role="button"], [role="tab"], [contenteditable="true"]';

/** True when a press on the target should move the window: the nearer marking wins. */
export function shouldDragWindow(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const region = target.closest(DRAG_REGION_SELECTOR);
  if (!region) return false;
  const control = target.closest(NO_DRAG_SELECTOR);
  return !control || !region.contains(control);
}

let installed = false;

/** Turns presses on the drag regions into window drags and double-clicks into maximise toggles. */
export function installDragRegions(): void {
  if (installed) return;
  installed = true;
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !shouldDragWindow(event.target)) return;
    event.preventDefault();
    // The second press of a double-click maximises; a drag started there would take the release.
    if (event.detail > 1) return;
    startWindowDrag().catch(() => undefined);
  });
  document.addEventListener('dblclick', (event) => {
    if (!shouldDragWindow(event.target)) return;
    toggleMaximizeWindow().catch(() => undefined);
  });
}
