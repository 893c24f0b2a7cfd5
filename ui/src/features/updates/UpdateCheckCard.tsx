import { useEffect, useRef, useState } from 'react';
import { RefreshIcon } from '../settings';
import { CARD_LABELS, cardAfterStatus, type UpdateCardState } from './updateCardState';

/** The settings card "Check for updates": one button whose state follows the update statuses. */
export function UpdateCheckCard() {
  const [state, setState] = useState<UpdateCardState>('idle');
  const [version, setVersion] = useState<string | null>(null);
  const reset = useRef<ReturnType<typeof setTimeout> | null>(null);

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
    const cancelReset = () => {
      if (reset.current !== null) clearTimeout(reset.current);
      reset.current = null;
    };
    const off = window.api.app.onUpdateStatus((status) => {
      cancelReset();
      const next = cardAfterStatus(status);
      if (!next) return;
      setState(next.state);
      if (next.resetAfterMs !== null) {
        reset.current = setTimeout(() => {
          reset.current = null;
          setState('idle');
        }, next.resetAfterMs);
      }
    });
    return () => {
      off();
      cancelReset();
    };
  }, []);

  const check = () => {
    if (state !== 'idle') return;
    setState('checking');
    window.api.app.checkForUpdates();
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
