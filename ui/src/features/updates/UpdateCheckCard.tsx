import { useEffect, useRef, useState } from 'react';
import { pushToast } from '../../lib/uiFeedback';
import { RefreshIcon } from '../settings';
import { CARD_LABELS, CARD_RESET_MS, cardAfterStatus, checkFailedMessage, type UpdateCardState } from './updateCardState';

type ResetTimer = { current: ReturnType<typeof setTimeout> | null };

function cancelReset(reset: ResetTimer): void {
  if (reset.current !== null) clearTimeout(reset.current);
  reset.current = null;
}

/** Shows a state, and returns to idle after `resetAfterMs` unless another state comes first. */
function showState(reset: ResetTimer, setState: (state: UpdateCardState) => void, next: UpdateCardState, resetAfterMs: number | null): void {
  cancelReset(reset);
  setState(next);
  if (resetAfterMs === null) return;
  reset.current = setTimeout(() => {
    reset.current = null;
    setState('idle');
  }, resetAfterMs);
}

/** The settings card "Check for updates": one button whose state follows the update statuses. */
export function UpdateCheckCard() {
  const [state, setState] = useState<UpdateCardState>('idle');
  const [version, setVersion] = useState<string | null>(null);
  const reset = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    let mounted = true;
    window.api.util.getAppVersion().then(
      (text) => mounted && setVersion(text),
      () => undefined,
    );
    return () => {
      mounted = false;
    };
  }, []);

  useEffect(() => {
    mounted.current = true;
    const off = window.api.app.onUpdateStatus((status) => {
      const next = cardAfterStatus(status);
      if (next) showState(reset, setState, next.state, next.resetAfterMs);
      else cancelReset(reset);
    });
    return () => {
      mounted.current = false;
      off();
      cancelReset(reset);
    };
  }, []);

  const check = () => {
    if (state !== 'idle') return;
    setState('checking');
    window.api.app.checkForUpdates().catch((error: unknown) => {
      if (!mounted.current) return;
      showState(reset, setState, 'failed', CARD_RESET_MS);
      pushToast(checkFailedMessage(error instanceof Error ? error.message : String(error)), { tone: 'error' });
    });
  };

  return (
    <>
      <div>
        <div className="settings-v2__card-title">Check for updates</div>
        <p className="settings-v2__card-subtitle">
          {version !== null && `Current version: ${version}. `}Manual check for new builds. Automatic checks happen periodically.
        </p>
      </div>
      <div>
        <button type="button" className="settings-v2__teal-button" disabled={state !== 'idle'} onClick={check}>
          {state === 'idle' && <RefreshIcon />}
          {CARD_LABELS[state]}
        </button>
      </div>
    </>
  );
}
