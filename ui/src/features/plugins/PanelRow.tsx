import type { PluginActionPanelItem } from '../../types/plugin';
import { clampPercent } from './panelRules';
import { copyText, useTimedFlag } from './useTimedFlag';

const COPIED_MS = 1500;

/** One item row of a panel. */
export function PanelRow({ item, onDismiss }: { item: PluginActionPanelItem; onDismiss: () => void }) {
  const [copied, raiseCopied] = useTimedFlag(COPIED_MS);
  const percent = typeof item.progress === 'number' ? clampPercent(item.progress) : null;
  return (
    <div className="plugin-row">
      <div className="plugin-row__top">
        <span className="plugin-row__title">{item.title}</span>
        {item.badge && <span className={`plugin-badge plugin-badge--${item.badge.tone ?? 'info'}`}>{item.badge.text}</span>}
      </div>
      {item.subtitle !== undefined && <div className="plugin-row__subtitle">{item.subtitle}</div>}
      {percent !== null && (
        <div className="plugin-row__progress">
          <div className="plugin-progress">
            <div className="plugin-progress__bar" style={{ width: `${percent}%` }} />
          </div>
          <span className="plugin-row__percent">{`${percent}%`}</span>
        </div>
      )}
      {item.detail !== undefined && <div className="plugin-row__detail">{item.detail}</div>}
      {(item.dismissible || item.copy) && (
        <div className="plugin-row__actions">
          {item.dismissible && (
            <button type="button" className="plugin-row__button" onClick={onDismiss}>
              Mark OK
            </button>
          )}
          {item.copy && (
            <button
              type="button"
              className="plugin-row__button"
              onClick={() => {
                if (item.copy && raiseCopied()) copyText(item.copy.text);
              }}
            >
              {copied ? 'Copied' : item.copy.label || 'Copy'}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
