import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { pluginEvents } from '../../services/pluginEvents';
import { isSwitchboardKey } from './pluginKeys';
import { usePluginStore } from './usePluginStore';

const FOCUSABLE = 'button, input, select, textarea, a[href], [tabindex]:not([tabindex="-1"])';

/** The switchboard: every plugin with a switch, opened and closed from the keyboard. */
export function PluginQuickToggle() {
  const plugins = usePluginStore((s) => s.plugins);
  const toggle = usePluginStore((s) => s.toggle);
  const [open, setOpen] = useState(false);
  const card = useRef<HTMLDivElement>(null);
  const returnFocus = useRef<Element | null>(null);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isSwitchboardKey(event)) return;
      event.preventDefault();
      event.stopPropagation();
      setOpen((was) => {
        if (!was) returnFocus.current = document.activeElement;
        return !was;
      });
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  useEffect(() => {
    if (open) {
      card.current?.focus();
      return;
    }
    const previous = returnFocus.current;
    returnFocus.current = null;
    if (previous instanceof HTMLElement) previous.focus();
  }, [open]);

  if (!open) return null;

  const onKeyDown = (event: ReactKeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      setOpen(false);
      return;
    }
    if (event.key !== 'Tab' || !card.current) return;
    const items = [...card.current.querySelectorAll<HTMLElement>(FOCUSABLE)];
    if (items.length === 0) return;
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next = event.shiftKey ? (at <= 0 ? items.length - 1 : at - 1) : at === items.length - 1 ? 0 : at + 1;
    event.preventDefault();
    items[next].focus();
  };

  const enabled = plugins.filter((p) => p.enabled).length;
  const flip = (pluginId: string, on: boolean) =>
    void toggle(pluginId, on).then(() => {
      if (on) pluginEvents.emit('app:plugin-rescan');
    });

  return (
    <div
      className="plugin-switch__backdrop"
      onPointerDown={(event) => {
        if (event.target === event.currentTarget) setOpen(false);
      }}
    >
      <div className="plugin-switch" role="dialog" aria-modal="true" aria-label="Plugin switchboard" tabIndex={-1} ref={card} onKeyDown={onKeyDown}>
        <div className="plugin-switch__head">
          <span className="plugin-switch__title">Plugins</span>
          <span className="plugin-switch__summary">{plugins.length === 0 ? 'none installed' : `${enabled}/${plugins.length} active`}</span>
        </div>
        <div className="plugin-switch__body">
          {plugins.length === 0 && <div className="plugin-switch__empty">No plugins installed. Drag a .vtplugin file onto the window to add one.</div>}
          {plugins.map(({ manifest, enabled: on }) => (
            <div key={manifest.id} className="plugin-switch__row">
              <div className="plugin-switch__text">
                <div className="plugin-switch__name">{manifest.name}</div>
                {manifest.description && <div className="plugin-switch__description">{manifest.description}</div>}
              </div>
              <button
                type="button"
                role="switch"
                aria-checked={on}
                aria-label={`${on ? 'Disable ' : 'Enable '}${manifest.name}`}
                className={`plugin-switch__toggle${on ? ' is-on' : ''}`}
                onClick={() => flip(manifest.id, !on)}
              >
                <span className="plugin-switch__knob" />
              </button>
            </div>
          ))}
        </div>
        <div className="plugin-switch__foot">
          <span>
            <kbd>Ctrl+Shift+L</kbd> hide panels
          </span>
          <span>
            <kbd>Esc</kbd> close
          </span>
        </div>
      </div>
    </div>
  );
}
