import { useEffect, useState } from 'react';
import { pushToast } from '../../lib/uiFeedback';
import { resendVerification, verifyEmail } from './account';
import { replyError } from './accountReply';

const CODE_SENT_NOTICE_MS = 30000;

/** Verifying the account's e-mail with the code the service sends. */
export function EmailVerificationCard({ onVerified }: { onVerified: () => void }) {
  const [open, setOpen] = useState(false);
  const [code, setCode] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [sentAt, setSentAt] = useState<number | null>(null);

  useEffect(() => {
    if (sentAt === null) return;
    const timer = setTimeout(() => setSentAt(null), CODE_SENT_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [sentAt]);

  const resend = async () => {
    setError('');
    const problem = replyError(await resendVerification());
    if (problem) setError(problem);
    else setSentAt(Date.now());
  };

  const verify = async () => {
    setError('');
    if (code.trim() === '') return setError('Enter the 6-digit code from your email');
    setBusy(true);
    const problem = replyError(await verifyEmail(code.trim()));
    setBusy(false);
    if (problem) return setError(problem);
    setOpen(false);
    setCode('');
    onVerified();
    pushToast('Email verified!', { tone: 'info' });
  };

  return (
    <section className="settings-v2__section account-section__verification">
      <div className="settings-v2__surface">
        <p className="settings-v2__card-title">Email not verified</p>
        {!open ? (
          <>
            <p className="settings-v2__card-subtitle">Verify your email to secure your account.</p>
            <button
              type="button"
              className="settings-v2__teal-button"
              onClick={() => {
                setOpen(true);
                void resend();
              }}
            >
              Verify email
            </button>
          </>
        ) : (
          <>
            <p className="settings-v2__card-subtitle">{sentAt !== null ? 'Code sent! Check your email.' : 'Enter the 6-digit code sent to your email.'}</p>
            <input
              className="settings-v2__input account-section__code"
              inputMode="numeric"
              aria-label="Verification code"
              placeholder="000000"
              value={code}
              onChange={(event) => setCode(event.target.value.replace(/\D/g, '').slice(0, 6))}
            />
            {error && <p className="account-section__error">{error}</p>}
            <div className="account-section__actions">
              <button
                type="button"
                className="settings-v2__ghost-button"
                onClick={() => {
                  setOpen(false);
                  setError('');
                }}
              >
                Cancel
              </button>
              <button type="button" className="settings-v2__ghost-button" onClick={() => void resend()}>
                Resend code
              </button>
              <button type="button" className="settings-v2__teal-button" disabled={busy || code.length !== 6} onClick={() => void verify()}>
                {busy ? 'Verifying…' : 'Verify'}
              </button>
            </div>
          </>
        )}
      </div>
    </section>
  );
}
