/** Where the pane's native page goes, and when it must get out of the way of HTML above it. */

export interface ViewRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Containers of inactive tabs carry these classes without "is-active". */
const TAB_CONTAINER_CLASSES = ['workspace-single-stack__pane', 'workspace-layer'];

/** Dialogs, the new-tab picker, confirmations, pickers and menus: they must stay above pages. */
export const ABOVE_PAGES_SELECTOR = '.modal-overlay, .new-tab-picker, .ui-confirm-overlay, .tab-picker, .workspace-tab-context-menu';

/** Pane header handles and workspace tabs, where a pane drag starts. */
export const PANE_DRAG_HANDLE_SELECTOR = '.pane-chrome__identity, .workspace-tab';

/** Far off screen, and large enough that the parked page does not reflow to a sliver. */
export const PARKED_RECT: ViewRect = { left: -100000, top: -100000, width: 1200, height: 800 };

/** Where a view goes before its viewport is laid out. */
export const INITIAL_RECT: ViewRect = { left: 0, top: 0, width: 800, height: 600 };

export const HIDDEN_SIGNATURE = 'hidden';

export function isInInactiveTab(element: Element): boolean {
  for (let node: Element | null = element; node; node = node.parentElement) {
    const classes = node.classList;
    if (TAB_CONTAINER_CLASSES.some((name) => classes.contains(name)) && !classes.contains('is-active')) return true;
  }
  return false;
}

export interface PlacementInputs {
  rect: ViewRect;
  inInactiveTab: boolean;
  paneDragged: boolean;
  dragPressed: boolean;
  somethingAbove: boolean;
}

export function shouldShowView(inputs: PlacementInputs): boolean {
  return (
    !inputs.inInactiveTab &&
    inputs.rect.width > 1 &&
    inputs.rect.height > 1 &&
    !inputs.paneDragged &&
    !inputs.dragPressed &&
    !inputs.somethingAbove
  );
}

/** Equal signatures mean nothing to send: repeated ticks cost no IPC while nothing moves. */
export function placementSignature(rect: ViewRect, visible: boolean): string {
  if (!visible) return HIDDEN_SIGNATURE;
  return [rect.left, rect.top, rect.width, rect.height].map((value) => Math.round(value)).join('|');
}

export function placementInputs(viewport: Element, doc: Document, paneDragged: boolean, dragPressed: boolean): PlacementInputs {
  const box = viewport.getBoundingClientRect();
  return {
    rect: { left: box.left, top: box.top, width: box.width, height: box.height },
    inInactiveTab: isInInactiveTab(viewport),
    paneDragged,
    dragPressed,
    somethingAbove: doc.querySelector(ABOVE_PAGES_SELECTOR) !== null,
  };
}
