import { useCallback, useEffect, useState } from 'react';
import { SectionLabel } from '../../components/SectionLabel';
import { appConfirm } from '../../lib/appDialogs';
import type { AccountStatus } from '../../types/api';
import { getStatus, logout } from './account';
import { DeleteAccountCard } from './DeleteAccountCard';
import { EmailVerificationCard } from './EmailVerificationCard';
import { PasswordChangeCard } from './PasswordChangeCard';
import './account-section.css';

// The service revokes only this device's token: the other devices stay signed in.
const SIGN_OUT_QUESTION = 'Sign out of this device? Your data stays in the cloud.';

function title(status: AccountStatus | null): string {
  if (status?.username) return `@${status.username}`;
  return status?.email || 'Not signed in';
}

/** The settings tab "Account". */
export default function AccountSection() {
  const [status, setStatus] = useState<AccountStatus | null>(null);
  const readStatus = useCallback(() => {
    getStatus().then(setStatus, () => setStatus(null));
  }, []);
  useEffect(readStatus, [readStatus]);
  const signedIn = status?.loggedIn === true;

  const signOut = async () => {
    if (!(await appConfirm(SIGN_OUT_QUESTION, { okLabel: 'Sign out' }))) return;
    await logout().catch(() => undefined);
    window.location.reload();
  };

  return (
    <div className="settings-v2__content account-section">
      <section className="settings-v2__section">
        <SectionLabel>Account</SectionLabel>
        <div className="settings-v2__surface">
          <p className="settings-v2__card-title account-section__title">{title(status)}</p>
          {signedIn && status?.username && status.email && <p className="account-section__email">{status.email}</p>}
          <p className="settings-v2__card-subtitle">
            {signedIn ? 'Signed in. Your hosts, credentials, preferences and workspaces sync across your devices.' : 'You are not signed in.'}
          </p>
          {signedIn && (
            <button type="button" className="settings-v2__ghost-button" onClick={() => void signOut()}>
              Sign out
            </button>
          )}
        </div>
      </section>
      {signedIn && status?.emailVerified === false && (
        <>
          <SectionLabel>Email verification</SectionLabel>
          <EmailVerificationCard onVerified={readStatus} />
        </>
      )}
      {signedIn && (
        <>
          <SectionLabel>Security</SectionLabel>
          <PasswordChangeCard />
          <SectionLabel>Danger zone</SectionLabel>
          <DeleteAccountCard />
        </>
      )}
    </div>
  );
}
