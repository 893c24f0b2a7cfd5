export interface MenuPlacement {
  left: number;
  top: number;
}

type Size = { width: number; height: number };

/** Where a menu opens: at the pointer, moved left and up as far as it takes to stay inside the window. */
export function menuPlacement(pointer: { x: number; y: number }, menu: Size, view: Size): MenuPlacement {
  return {
    left: Math.max(0, Math.min(pointer.x, view.width - menu.width)),
    top: Math.max(0, Math.min(pointer.y, view.height - menu.height)),
  };
}
