import { useEffect, useRef, type ReactNode } from 'react';
import { menuPosition } from './tabOpeners';

export interface HomeMenuItem {
  label: string;
  act: () => void;
  danger?: boolean;
}

/** A context menu at the pointer; a press anywhere outside it closes it. */
export function HomeMenu({ x, y, room, label, items, onClose }: {
  x: number;
  y: number;
  room: { width: number; height: number };
  label: string;
  items: (HomeMenuItem | 'divider')[];
  onClose: () => void;
}) {
  const element = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const press = (event: MouseEvent) => {
      if (!element.current?.contains(event.target as Node)) onClose();
    };
    document.addEventListener('mousedown', press);
    return () => document.removeEventListener('mousedown', press);
  }, [onClose]);
  const { left, top } = menuPosition(x, y, room);
  const rows: ReactNode[] = items.map((item, index) =>
    item === 'divider' ? (
      <div key={`divider-${index}`} className="workspace-tab-context-menu__divider" role="separator" />
    ) : (
      <button
        key={item.label}
        type="button"
        role="menuitem"
        className={`workspace-tab-context-menu__item${item.danger ? ' workspace-tab-context-menu__item--danger' : ''}`}
        onClick={() => {
          onClose();
          item.act();
        }}
      >
        {item.label}
      </button>
    ),
  );
  return (
    <div ref={element} className="workspace-tab-context-menu" role="menu" aria-label={label} style={{ left, top }}>
      {rows}
    </div>
  );
}
