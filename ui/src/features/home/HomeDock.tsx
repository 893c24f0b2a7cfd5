import { useAppStore } from '../../store/useAppStore';
import { IconGear, IconGlobe, IconPlus, IconSparkle, IconStore, IconTerminal } from './HomeIcons';
import { canOpenTab } from './tabOpeners';
import { homeEvent } from './homeEvents';

function DockItem({ label, name, onClick, add, disabled, children }: {
  label: string;
  name: string;
  onClick: () => void;
  add?: boolean;
  disabled?: boolean;
  children: React.ReactNode;
}) {
  return (
    <div className={`os-dock__item${add ? ' os-dock__item--add' : ''}`}>
      <button type="button" className="os-dock__item-btn" aria-label={name} disabled={disabled} onClick={onClick}>
        {children}
      </button>
      <span className="os-dock__label">{label}</span>
    </div>
  );
}

/** The dock along the bottom of the home screen. */
export function Dock({ onRequestNewTab, onOpenSettings }: { onRequestNewTab: () => void; onOpenSettings: () => void }) {
  const canAdd = useAppStore((s) => canOpenTab(s));
  return (
    <div className="os-dock" role="toolbar" aria-label="Quick actions">
      <DockItem label="New Tab" name="New tab" add disabled={!canAdd} onClick={onRequestNewTab}>
        <IconPlus size={28} />
      </DockItem>
      <div className="os-dock__separator" />
      <DockItem label="Terminal" name="Open terminal" onClick={() => homeEvent('vantrel:home:open-terminal')}>
        <IconTerminal size={28} />
      </DockItem>
      <DockItem label="AI Chat" name="Toggle AI chat" onClick={() => homeEvent('vantrel:home:toggle-ai')}>
        <IconSparkle size={28} />
      </DockItem>
      <DockItem label="Browser" name="Open browser" onClick={() => homeEvent('vantrel:home:open-browser')}>
        <IconGlobe size={28} />
      </DockItem>
      <DockItem label="Marketplace" name="Open Marketplace" onClick={() => homeEvent('vantrel:home:open-marketplace')}>
        <IconStore size={28} />
      </DockItem>
      <div className="os-dock__separator" />
      <DockItem label="Settings" name="Settings" onClick={onOpenSettings}>
        <IconGear size={28} />
      </DockItem>
    </div>
  );
}
