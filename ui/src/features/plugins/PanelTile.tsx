import type { KeyboardEvent } from 'react';
import type { PluginActionPanelTile, PluginTileModal } from '../../types/plugin';
import { clampPercent } from './panelRules';
import { PANEL_ICONS, PluginIcon } from './PluginIcon';
import { copyText, useTimedFlag } from './useTimedFlag';

const COPIED_MS = 1200;

/** One stat tile: a modal opens on a click, else a copy; with both, a copy icon copies apart. */
export function PanelTile({ tile, onOpenModal }: { tile: PluginActionPanelTile; onOpenModal: (modal: PluginTileModal) => void }) {
  const [copied, raiseCopied] = useTimedFlag(COPIED_MS);
  const tone = tile.tone ?? 'info';
  const copy = () => {
    if (tile.copy && raiseCopied()) copyText(tile.copy.text);
  };
  const act = tile.modal ? () => onOpenModal(tile.modal as PluginTileModal) : tile.copy ? copy : null;
  const label = tile.modal
    ? `${tile.label} ${tile.value} Click to view diff`
    : tile.copy
      ? `${tile.label} ${tile.value} ${copied ? 'Copied' : tile.copy.label}`
      : `${tile.label} ${tile.value}`;
  const onKeyDown = (event: KeyboardEvent) => {
    if (!act || (event.key !== 'Enter' && event.key !== ' ')) return;
    event.preventDefault();
    act();
  };
  return (
    <div
      className={`plugin-tile plugin-tile--${tone}${tile.wide ? ' plugin-tile--wide' : ''}${act ? ' is-clickable' : ''}${copied ? ' is-copied' : ''}`}
      role={act ? 'button' : undefined}
      tabIndex={act ? 0 : undefined}
      aria-label={label}
      title={tile.modal ? 'Click to view side-by-side diff' : tile.copy?.label}
      onClick={act ?? undefined}
      onKeyDown={onKeyDown}
    >
      <div className="plugin-tile__head">
        <span className="plugin-tile__icon">
          <PluginIcon name={tile.icon} drawn={PANEL_ICONS} size={12} />
        </span>
        <span className="plugin-tile__label">{tile.label}</span>
        {tile.modal && tile.copy && (
          <button
            type="button"
            className="plugin-tile__copy"
            aria-label={copied ? 'Copied' : tile.copy.label}
            onClick={(event) => {
              event.stopPropagation();
              copy();
            }}
          >
            <PluginIcon name={copied ? 'check' : 'file'} drawn={PANEL_ICONS} size={11} />
          </button>
        )}
      </div>
      <div className="plugin-tile__value">{tile.value}</div>
      {typeof tile.progress === 'number' && (
        <div className="plugin-progress">
          <div className="plugin-progress__bar" style={{ width: `${clampPercent(tile.progress)}%` }} />
        </div>
      )}
      {tile.caption !== undefined && <div className="plugin-tile__caption">{tile.caption}</div>}
    </div>
  );
}
