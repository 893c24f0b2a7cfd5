import { useEffect, type MouseEvent, type ReactNode } from 'react';
import { closeWindowAsking } from './closeWindowAsking';
import { answerWindowCloseRequests } from './windowCloseRequests';
import type { WindowApi } from '../../types/api';

type WindowOperation = keyof WindowApi;

interface WindowButton {
  operation: WindowOperation;
  modifier: string;
  label: string;
  glyph: ReactNode;
}

// Linux builds use the right-edge layout: minimise, maximise, close.
const CONTROLS: WindowButton[] = [
  { operation: 'minimize', modifier: 'minimize', label: 'Minimize', glyph: <line x1="2" y1="6" x2="10" y2="6" /> },
  { operation: 'toggleMaximize', modifier: 'maximize', label: 'Maximize', glyph: <rect x="2.5" y="2.5" width="7" height="7" rx="0.5" /> },
  { operation: 'close', modifier: 'close', label: 'Close', glyph: <path d="M2.5 2.5l7 7M9.5 2.5l-7 7" /> },
];

function swallow(event: MouseEvent) {
  event.preventDefault();
  event.stopPropagation();
}

/**
 * The frameless window's own buttons; they act on press so that no drag region sees it. Close,
 * here or from the window manager, asks about unsaved files first.
 */
export function WindowControls() {
  useEffect(answerWindowCloseRequests, []);
  const press = (operation: WindowOperation) => (event: MouseEvent) => {
    swallow(event);
    if (event.button !== 0) return;
    const done = operation === 'close' ? closeWindowAsking() : window.api.window[operation]();
    done.catch(() => undefined);
  };
  return (
    <div
      className="window-controls window-controls--windows"
      role="group"
      aria-label="Window controls"
      onMouseDown={swallow}
      onClick={swallow}
    >
      {CONTROLS.map((control) => (
        <button
          key={control.operation}
          type="button"
          className={`window-control window-control--windows window-control--${control.modifier}`}
          aria-label={control.label}
          onMouseDown={press(control.operation)}
        >
          <svg width="12" height="12" viewBox="0 0 12 12" fill="none" stroke="currentColor" strokeWidth="1" aria-hidden="true">
            {control.glyph}
          </svg>
        </button>
      ))}
    </div>
  );
}
