import { useState } from 'react';
import { pushToast } from '../../lib/uiFeedback';
import { changePassword } from './account';
import { replyError } from './accountReply';
import { MIN_PASSWORD_LENGTH } from './passwordStrength';
import { PasswordInput } from './PasswordInput';
import { StrengthMeter } from './StrengthMeter';

/** Changing the account's password, which signs the other devices out. */
export function PasswordChangeCard() {
  const [open, setOpen] = useState(false);
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  const update = async () => {
    setError('');
    if (next.length < MIN_PASSWORD_LENGTH) return setError('New password must be at least 8 characters');
    if (next !== confirm) return setError('New passwords do not match');
    setBusy(true);
    const problem = replyError(await changePassword(current, next));
    setBusy(false);
    if (problem) return setError(problem);
    setCurrent('');
    setNext('');
    setConfirm('');
    setOpen(false);
    pushToast('Password changed. Other devices have been signed out.', { tone: 'info' });
  };

  const confirmClass = confirm === '' ? '' : confirm === next ? ' account-section__input--match' : ' account-section__input--wrong';
  return (
    <section className="settings-v2__section">
      <div className="settings-v2__surface">
        <p className="settings-v2__card-title">Password</p>
        {!open ? (
          <>
            <p className="settings-v2__card-subtitle">Changing your password signs out your other devices.</p>
            <button type="button" className="settings-v2__ghost-button" onClick={() => setOpen(true)}>
              Change password
            </button>
          </>
        ) : (
          <div className="account-section__form">
            <PasswordInput className="settings-v2__input" buttonClassName="auth-gate__reveal" value={current} onChange={setCurrent} placeholder="Current password" showLabel="Show current password" hideLabel="Hide current password" autoComplete="current-password" />
            <PasswordInput className="settings-v2__input" buttonClassName="auth-gate__reveal" value={next} onChange={setNext} placeholder="New password (min 8 characters)" showLabel="Show new password" hideLabel="Hide new password" autoComplete="new-password" />
            <StrengthMeter password={next} />
            <PasswordInput className={`settings-v2__input${confirmClass}`} buttonClassName="auth-gate__reveal" value={confirm} onChange={setConfirm} placeholder="Confirm new password" showLabel="Show confirmation" hideLabel="Hide confirmation" autoComplete="new-password" />
            {confirm !== '' && confirm !== next && <p className="account-section__error">Passwords do not match</p>}
            {error && <p className="account-section__error">{error}</p>}
            <div className="account-section__actions">
              <button type="button" className="settings-v2__ghost-button" onClick={() => setOpen(false)}>
                Cancel
              </button>
              <button type="button" className="settings-v2__teal-button" disabled={busy || next.length < MIN_PASSWORD_LENGTH || next !== confirm} onClick={() => void update()}>
                {busy ? 'Saving…' : 'Update password'}
              </button>
            </div>
          </div>
        )}
      </div>
    </section>
  );
}
