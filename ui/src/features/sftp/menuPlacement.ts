export interface MenuPlacement {
  left?: number;
  right?: number;
  top?: number;
  bottom?: number;
}

/** A menu opens at the pointer, anchored by its right or bottom edge past 65 % of the window. */
export function menuPlacement(x: number, y: number, viewport: { width: number; height: number }): MenuPlacement {
  const horizontal = x > viewport.width * 0.65 ? { right: viewport.width - x } : { left: x };
  const vertical = y > viewport.height * 0.65 ? { bottom: viewport.height - y } : { top: y };
  return { ...horizontal, ...vertical };
}
