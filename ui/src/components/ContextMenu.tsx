import { useEffect, useLayoutEffect, useRef } from 'react';
import { createPortal } from 'react-dom';
import { menuPlacement } from '../lib/menuPlacement';

export interface MenuItem {
  label: string;
  act: () => void;
  danger?: boolean;
  disabled?: boolean;
}

export type MenuEntry = MenuItem | 'divider';

/**
 * The window's one context menu: at the pointer and inside the window; a press outside it,
 * Escape or leaving the window closes it, and so does choosing an item.
 */
export function ContextMenu({ x, y, label, items, onClose, className }: {
  x: number;
  y: number;
  label: string;
  items: MenuEntry[];
  onClose: () => void;
  className?: string;
}) {
  const element = useRef<HTMLDivElement>(null);

  // Placed by its own size once it is laid out.
  useLayoutEffect(() => {
    const menu = element.current;
    if (!menu) return;
    const { width, height } = menu.getBoundingClientRect();
    const { left, top } = menuPlacement({ x, y }, { width, height }, { width: window.innerWidth, height: window.innerHeight });
    menu.style.left = `${left}px`;
    menu.style.top = `${top}px`;
  }, [x, y, items.length]);

  useEffect(() => {
    const press = (event: MouseEvent) => {
      if (!element.current?.contains(event.target as Node)) onClose();
    };
    const key = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', press);
    document.addEventListener('keydown', key);
    window.addEventListener('blur', onClose);
    return () => {
      document.removeEventListener('mousedown', press);
      document.removeEventListener('keydown', key);
      window.removeEventListener('blur', onClose);
    };
  }, [onClose]);

  return createPortal(
    <div ref={element} className={`workspace-tab-context-menu${className ? ` ${className}` : ''}`} role="menu" aria-label={label} style={{ left: x, top: y }}>
      {items.map((item, index) =>
        item === 'divider' ? (
          <div key={`divider-${index}`} className="workspace-tab-context-menu__divider" role="separator" />
        ) : (
          <button
            key={item.label}
            type="button"
            role="menuitem"
            className={`workspace-tab-context-menu__item${item.danger ? ' workspace-tab-context-menu__item--danger' : ''}`}
            disabled={item.disabled}
            onClick={() => {
              onClose();
              item.act();
            }}
          >
            {item.label}
          </button>
        ),
      )}
    </div>,
    document.body,
  );
}
