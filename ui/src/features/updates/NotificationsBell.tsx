import { useCallback, useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { isGuiHost } from '../../lib/ipc';
import type { UpdateStatus } from '../../types/api';
import { BELL_START, bellContent, bellHasBadge, bellReport, devRowShown, panelPosition, type BellContent } from './bellState';

function BellIcon() {
  return (
    <svg width="17" height="17" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M6 16.5v-5.5a6 6 0 0 1 12 0v5.5l1.8 2H4.2z" />
      <path d="M10 21a2.2 2.2 0 0 0 4 0" />
    </svg>
  );
}

const DEV_TRIGGERS: [label: string, status: UpdateStatus, version: string | undefined, progress: number | undefined][] = [
  ['Prog', 'available', '1.0.2', 45],
  ['Ready', 'ready', '1.0.2', undefined],
  ['Clear', 'none', undefined, 0],
];

function PanelBody({ content, onInstall }: { content: BellContent; onInstall: () => void }) {
  if (content.kind === 'empty') return <div className="notifications-panel__empty">No new notifications</div>;
  if (content.kind === 'error') {
    return (
      <div className="notifications-panel__update">
        <div className="notifications-panel__update-head">
          <span className="notifications-panel__dot notifications-panel__dot--error" />
          <span className="notifications-panel__title">Update failed</span>
        </div>
        <div className="notifications-panel__error">{content.message}</div>
      </div>
    );
  }
  return (
    <div className="notifications-panel__update">
      <div className="notifications-panel__update-head">
        <span className={`notifications-panel__dot notifications-panel__dot--${content.dot}`} />
        <span className="notifications-panel__title">{content.title}</span>
      </div>
      {content.progress !== null && (
        <div className="notifications-panel__progress">
          <div className="notifications-panel__progress-fill" style={{ width: `${content.progress}%` }} />
        </div>
      )}
      {content.button && (
        <button type="button" className="notifications-panel__install" disabled={content.button.disabled} onClick={onInstall}>
          {content.button.label}
        </button>
      )}
    </div>
  );
}

/** The bell at the right end of the tab bar: the last update status, with a badge while it needs attention. */
export function NotificationsBell() {
  const [bell, setBell] = useState(BELL_START);
  const [open, setOpen] = useState(false);
  // Kept after closing, so that the panel fades out where it was.
  const [position, setPosition] = useState<{ top: number; right: number } | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const inGuiHost = isGuiHost();

  const apply = useCallback((status: UpdateStatus, text?: string, progress?: number) => {
    setBell((state) => bellReport(state, status, text, progress));
  }, []);

  useEffect(() => window.api.app.onUpdateStatus(apply), [apply]);

  // Development builds feed the bell's own state from the mock triggers, version and progress included.
  useEffect(() => {
    if (!import.meta.env.DEV) return;
    const previous = window.__VANTREL_TRIGGER_UPDATE__;
    window.__VANTREL_TRIGGER_UPDATE__ = apply;
    return () => {
      if (window.__VANTREL_TRIGGER_UPDATE__ === apply) window.__VANTREL_TRIGGER_UPDATE__ = previous;
    };
  }, [apply]);

  useEffect(() => {
    if (!open) return;
    const press = (event: MouseEvent) => {
      const target = event.target as Node;
      if (!panel.current?.contains(target) && !button.current?.contains(target)) setOpen(false);
    };
    document.addEventListener('mousedown', press);
    return () => document.removeEventListener('mousedown', press);
  }, [open]);

  const toggle = () => {
    const rect = button.current?.getBoundingClientRect();
    if (!open && rect) setPosition(panelPosition(rect, window.innerWidth));
    setOpen(!open);
  };

  const install = () => {
    if (bell.status !== 'ready' || bell.installing) return;
    setBell((state) => ({ ...state, installing: true }));
    window.api.app.installUpdate();
  };

  return (
    <div className="notifications-bell">
      <button
        ref={button}
        type="button"
        className="workspace-tabs__new notifications-bell__button"
        aria-label="Notifications"
        title="Notifications"
        aria-expanded={open}
        onClick={toggle}
      >
        <BellIcon />
        {bellHasBadge(bell.status) && <span className="notifications-bell__badge" />}
      </button>
      {createPortal(
        <div
          ref={panel}
          className={`notifications-panel${open ? ' is-open' : ''}`}
          style={position ?? undefined}
          // Closed, it is no dialog at all: no role, hidden from assistive technology, no input.
          role={open ? 'dialog' : undefined}
          aria-label="Notifications"
          aria-hidden={!open}
          inert={!open}
        >
          <div className="notifications-panel__heading">Notifications</div>
          <PanelBody content={bellContent(bell, !inGuiHost)} onInstall={install} />
          {devRowShown(import.meta.env.DEV, inGuiHost) && (
            <div className="notifications-panel__dev">
              <span className="notifications-panel__dev-label">Dev: mock update</span>
              {DEV_TRIGGERS.map(([label, status, version, progress]) => (
                <button key={label} type="button" className="notifications-panel__dev-button" onClick={() => window.__VANTREL_TRIGGER_UPDATE__?.(status, version, progress)}>
                  {label}
                </button>
              ))}
            </div>
          )}
        </div>,
        document.body,
      )}
    </div>
  );
}
