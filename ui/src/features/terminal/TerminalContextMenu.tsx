import { useEffect, type RefObject } from 'react';
import type { MenuPosition } from './contextMenuPosition';

interface TerminalContextMenuProps {
  position: MenuPosition;
  containerRef: RefObject<HTMLElement | null>;
  onCopy: () => void;
  onPaste: () => void;
  onSelectAll: () => void;
  onClose: () => void;
}

export function TerminalContextMenu({ position, containerRef, onCopy, onPaste, onSelectAll, onClose }: TerminalContextMenuProps) {
  useEffect(() => {
    const onPointerDown = (event: PointerEvent) => {
      if (!containerRef.current?.contains(event.target as Node)) onClose();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('pointerdown', onPointerDown, true);
    window.addEventListener('keydown', onKeyDown, true);
    return () => {
      window.removeEventListener('pointerdown', onPointerDown, true);
      window.removeEventListener('keydown', onKeyDown, true);
    };
  }, [containerRef, onClose]);

  const item = (label: string, action: () => void) => (
    <button
      type="button"
      role="menuitem"
      className="workspace-tab-context-menu__item"
      onClick={() => {
        action();
        onClose();
      }}
    >
      {label}
    </button>
  );

  return (
    <div
      className="workspace-tab-context-menu"
      role="menu"
      aria-label="Terminal actions"
      style={{ position: 'absolute', left: position.left, top: position.top }}
    >
      {item('Copy', onCopy)}
      {item('Paste', onPaste)}
      {item('Select all', onSelectAll)}
    </div>
  );
}
