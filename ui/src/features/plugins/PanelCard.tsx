import type { PointerEvent as ReactPointerEvent } from 'react';
import { pluginEvents } from '../../services/pluginEvents';
import type { PluginActionPanelData, PluginTileModal } from '../../types/plugin';
import { rowKey, type PanelPosition } from './panelRules';
import { PanelRow } from './PanelRow';
import { PanelTile } from './PanelTile';
import { PANEL_ICONS, PluginIcon } from './PluginIcon';
import { copyText, useTimedFlag } from './useTimedFlag';

const SPIN_MS = 1500;
const COPIED_MS = 1500;

interface PanelCardProps {
  panel: PluginActionPanelData;
  position: PanelPosition;
  dismissed: ReadonlySet<string>;
  onDragStart: (event: ReactPointerEvent<HTMLDivElement>) => void;
  onClose: () => void;
  onDismiss: (key: string) => void;
  onOpenModal: (modal: PluginTileModal) => void;
}

/** One floating panel; every text in it is the plugin's, shown as text. */
export function PanelCard({ panel, position, dismissed, onDragStart, onClose, onDismiss, onOpenModal }: PanelCardProps) {
  const [spinning, raiseSpin] = useTimedFlag(SPIN_MS);
  const [copied, raiseCopied] = useTimedFlag(COPIED_MS);
  const rows = (panel.items ?? []).filter((item) => !dismissed.has(rowKey(panel.panelId, item.id)));
  const groups = panel.groups ?? [];
  const tiles = panel.tiles ?? [];
  const empty = groups.length === 0 && tiles.length === 0 && rows.length === 0;

  return (
    <section className="plugin-action-panel" style={{ left: position.x, top: position.y }} aria-label={panel.title} data-panel-id={panel.panelId}>
      <div className="plugin-action-panel__header" onPointerDown={onDragStart}>
        {panel.icon && (
          <span className="plugin-action-panel__icon">
            <PluginIcon name={panel.icon} drawn={PANEL_ICONS} />
          </span>
        )}
        <div className="plugin-action-panel__titles">
          <div className="plugin-action-panel__title">{panel.title}</div>
          {panel.subtitle !== undefined && <div className="plugin-action-panel__subtitle">{panel.subtitle}</div>}
        </div>
        <div className="plugin-action-panel__buttons">
          {panel.refreshable && (
            <button
              type="button"
              className={`plugin-action-panel__button${spinning ? ' is-spinning' : ''}`}
              aria-label="Refresh"
              title="Refresh"
              onClick={() => {
                if (raiseSpin()) pluginEvents.emit('app:plugin-rescan');
              }}
            >
              <svg width="13" height="13" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden="true">
                <path d="M20 12a8 8 0 1 1-2.3-5.7M20 4v5h-5" />
              </svg>
            </button>
          )}
          {panel.copy && (
            <button
              type="button"
              className="plugin-action-panel__button"
              aria-label={copied ? 'Copied' : panel.copy.label}
              title={panel.copy.label}
              onClick={() => {
                if (panel.copy && raiseCopied()) copyText(panel.copy.text);
              }}
            >
              <PluginIcon name={copied ? 'check' : 'file'} drawn={PANEL_ICONS} size={13} />
            </button>
          )}
          <button type="button" className="plugin-action-panel__button" aria-label="Close" title="Close" onClick={onClose}>
            <svg width="12" height="12" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2.2" strokeLinecap="round" aria-hidden="true">
              <path d="M6 6l12 12M18 6L6 18" />
            </svg>
          </button>
        </div>
      </div>
      <div className="plugin-action-panel__body">
        {empty && panel.emptyText !== undefined && <div className="plugin-action-panel__empty">{panel.emptyText}</div>}
        {groups.map((group, i) => (
          <div key={i} className="plugin-group">
            <div className="plugin-group__label">{group.label}</div>
            <div className="plugin-group__chips">
              {group.items.map((chip, j) => (
                <span key={j} className="plugin-chip">
                  {chip}
                </span>
              ))}
            </div>
          </div>
        ))}
        {tiles.length > 0 && (
          <div className="plugin-tiles">
            {tiles.map((tile) => (
              <PanelTile key={tile.id} tile={tile} onOpenModal={onOpenModal} />
            ))}
          </div>
        )}
        {rows.map((item) => (
          <PanelRow key={item.id} item={item} onDismiss={() => onDismiss(rowKey(panel.panelId, item.id))} />
        ))}
      </div>
    </section>
  );
}
