import { useState } from 'react';
import { clearAccountScopedLocalStorage, stampAccountOwner } from './preferenceMap';
import { pull, removeLocalData } from './account';
import { previousOwnerQuestion } from './cardValidation';
import type { PreviousOwner } from './ownerSwitch';

/** Pulls the signed-in account's data and opens the workspace; the stores read it at the reload. */
export async function pullAndOpen(): Promise<string | null> {
  const pulled = await pull();
  if (!pulled.ok) return pulled.error ?? 'Could not load your data';
  window.location.reload();
  return null;
}

/**
 * What becomes of another account's data on this device, asked before anything is pulled or
 * pushed: after a sign-in, and at a start that finds the question unanswered.
 */
export function OwnerQuestion({ previous }: { previous: PreviousOwner }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const answer = async (remove: boolean) => {
    setBusy(true);
    setError('');
    if (remove) {
      const removed = await removeLocalData();
      if (removed.error !== undefined) {
        setError(String(removed.error));
        setBusy(false);
        return;
      }
      clearAccountScopedLocalStorage();
    }
    stampAccountOwner(previous.email);
    const failure = await pullAndOpen();
    if (failure !== null) {
      setError(failure);
      setBusy(false);
    }
  };

  return (
    <>
      <div className="auth-gate__question" role="alertdialog" aria-label="Data of another account">
        <p className="auth-gate__question-text">{previousOwnerQuestion(previous.owner, previous.hostCount)}</p>
        <div className="auth-gate__question-actions">
          <button type="button" className="auth-gate__submit auth-gate__submit--danger" disabled={busy} onClick={() => void answer(true)}>
            Remove them
          </button>
          <button type="button" className="auth-gate__secondary" disabled={busy} onClick={() => void answer(false)}>
            Keep them in this account
          </button>
        </div>
      </div>
      {error && (
        <p className="auth-gate__error" role="alert">
          {error}
        </p>
      )}
    </>
  );
}
