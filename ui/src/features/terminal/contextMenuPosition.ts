const MENU_WIDTH_ROOM = 204;
const MENU_HEIGHT_ROOM = 116;
const EDGE = 4;

export interface MenuPosition {
  left: number;
  top: number;
}

/** Where the context menu opens: at the pointer in container coordinates, kept inside it. */
export function contextMenuPosition(
  pointer: { x: number; y: number },
  container: { left: number; top: number; width: number; height: number },
): MenuPosition {
  return {
    left: Math.max(EDGE, Math.min(pointer.x - container.left, container.width - MENU_WIDTH_ROOM)),
    top: Math.max(EDGE, Math.min(pointer.y - container.top, container.height - MENU_HEIGHT_ROOM)),
  };
}
