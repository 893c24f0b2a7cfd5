import type { MouseEvent, ReactNode } from 'react';
import { onActivate } from './homeEvents';

/** A card of the home screen: opens on click, Enter or Space; its menu opens on a right click. */
export function HomeCard({
  label,
  onOpen,
  onMenu,
  icon,
  name,
  line,
  above,
}: {
  label: string;
  onOpen: () => void;
  onMenu: (event: MouseEvent) => void;
  icon: ReactNode;
  name: string;
  line: string;
  above?: ReactNode;
}) {
  return (
    <div className="os-host-icon" role="listitem">
      {above}
      <div className="os-host-icon__card" role="button" tabIndex={0} aria-label={label} onClick={onOpen} onKeyDown={onActivate(onOpen)} onContextMenu={onMenu}>
        {icon}
      </div>
      <div className="os-host-icon__name">{name}</div>
      <div className="os-host-icon__host">{line}</div>
    </div>
  );
}
