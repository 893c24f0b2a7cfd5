import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import type { NewTabPickerProps } from '../../types/regions';
import { IconChevron, IconFolder, IconGlobe, IconServer } from './HomeIcons';

const CLOSE_ANIMATION_MS = 160;

/** "user@host:port" under a host's name; a host without a port uses 22. */
export function pickerHostLine(host: { username: string; hostname: string; port?: number }): string {
  return `${host.username}@${host.hostname}:${host.port || 22}`;
}

function Item({ icon, title, meta, kind, onClick }: { icon: ReactNode; title: string; meta: string; kind: string; onClick: () => void }) {
  return (
    <button type="button" className={`new-tab-picker__item new-tab-picker__item--${kind}`} onClick={onClick}>
      <span className="new-tab-picker__item-icon">{icon}</span>
      <span className="new-tab-picker__item-text">
        <span className="new-tab-picker__item-title">{title}</span>
        <span className="new-tab-picker__item-meta">{meta}</span>
      </span>
      <span className="new-tab-picker__item-chevron">
        <IconChevron size={14} />
      </span>
    </button>
  );
}

function Column({ title, count, children }: { title: string; count: number; children: ReactNode }) {
  return (
    <section className="new-tab-picker__column" aria-label={title}>
      <div className="new-tab-picker__column-title">
        {title}
        <span className="new-tab-picker__badge">{count}</span>
      </div>
      {children}
    </section>
  );
}

/** What a new tab shows: the browser, a terminal on a host, or a saved workspace. */
export function NewTabPicker({ hosts, savedWorkspaces, onCreateHostTab, onCreateBrowserTab, onCreateWorkspaceTab, onClose }: NewTabPickerProps) {
  const [closing, setClosing] = useState(false);
  const closeButton = useRef<HTMLButtonElement>(null);
  const timer = useRef<number | undefined>(undefined);
  const close = useCallback(() => {
    if (timer.current !== undefined) return;
    setClosing(true);
    timer.current = window.setTimeout(onClose, CLOSE_ANIMATION_MS);
  }, [onClose]);

  useEffect(() => {
    closeButton.current?.focus();
    const key = (event: KeyboardEvent) => event.key === 'Escape' && close();
    document.addEventListener('keydown', key);
    return () => {
      document.removeEventListener('keydown', key);
      window.clearTimeout(timer.current);
    };
  }, [close]);

  return (
    <div
      className={`modal-overlay${closing ? ' modal-overlay--closing' : ''}`}
      // A press that starts inside the dialog and ends on the backdrop is no backdrop press.
      onMouseDown={(event) => event.target === event.currentTarget && close()}
    >
      <div className="new-tab-picker" role="dialog" aria-modal="true" aria-label="New tab">
        <div className="new-tab-picker__header">
          <div>
            <div className="new-tab-picker__title">New tab</div>
            <div className="new-tab-picker__subtitle">Choose what to open next.</div>
          </div>
          <button ref={closeButton} type="button" className="new-tab-picker__close" aria-label="Close" title="Close (Esc)" onClick={close}>
            ×
          </button>
        </div>
        <div className="new-tab-picker__grid">
          <Column title="Quick tabs" count={1}>
            <Item kind="browser" icon={<IconGlobe size={18} />} title="Browser" meta="Open integrated web browser" onClick={onCreateBrowserTab} />
          </Column>
          <Column title="Hosts" count={hosts.length}>
            {hosts.map((host) => (
              <Item key={host.id} kind="host" icon={<IconServer size={18} />} title={host.name} meta={pickerHostLine(host)} onClick={() => onCreateHostTab(host.id)} />
            ))}
          </Column>
          <Column title="Workspaces" count={savedWorkspaces.length}>
            {savedWorkspaces.length === 0 ? (
              <div className="new-tab-picker__empty">
                <span className="new-tab-picker__empty-icon">
                  <IconFolder size={18} />
                </span>
                No workspaces.
              </div>
            ) : (
              savedWorkspaces.map((item) => (
                <Item
                  key={item.id}
                  kind="workspace"
                  icon={<IconFolder size={18} />}
                  title={item.name}
                  meta={new Date(item.savedAt).toLocaleString()}
                  onClick={() => onCreateWorkspaceTab(item)}
                />
              ))
            )}
          </Column>
        </div>
      </div>
    </div>
  );
}
