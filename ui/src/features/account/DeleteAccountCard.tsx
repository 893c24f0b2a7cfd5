import { useState } from 'react';
import { appConfirm } from '../../lib/appDialogs';
import { deleteAccount } from './account';
import { replyError } from './accountReply';

/** Deleting the account and its synchronised data on the service. */
export function DeleteAccountCard() {
  const [open, setOpen] = useState(false);
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  const close = () => {
    setOpen(false);
    setPassword('');
    setError('');
  };

  const remove = async () => {
    setError('');
    if (password === '') return setError('Enter your password to confirm');
    const sure = await appConfirm('Permanently delete your account and all synced data? This cannot be undone.', { danger: true, okLabel: 'Delete account' });
    if (!sure) return;
    setBusy(true);
    const problem = replyError(await deleteAccount(password));
    if (problem) {
      setBusy(false);
      return setError(problem);
    }
    window.location.reload();
  };

  return (
    <section className="settings-v2__section">
      <div className="settings-v2__surface account-section__danger">
        <p className="settings-v2__card-title">Delete account</p>
        {!open ? (
          <>
            <p className="settings-v2__card-subtitle">Removes your account and all synced data from the server. Cannot be undone.</p>
            <button type="button" className="settings-v2__ghost-button account-section__danger-button" onClick={() => setOpen(true)}>
              Delete account
            </button>
          </>
        ) : (
          <div className="account-section__form">
            <p className="settings-v2__card-subtitle">Enter your password to permanently delete this account.</p>
            <input className="settings-v2__input" type="password" placeholder="Password" value={password} onChange={(event) => setPassword(event.target.value)} />
            {error && <p className="account-section__error">{error}</p>}
            <div className="account-section__actions">
              <button type="button" className="settings-v2__ghost-button" onClick={close}>
                Cancel
              </button>
              <button type="button" className="settings-v2__ghost-button account-section__danger-button" disabled={busy} onClick={() => void remove()}>
                {busy ? 'Deleting…' : 'Permanently delete'}
              </button>
            </div>
          </div>
        )}
      </div>
    </section>
  );
}
