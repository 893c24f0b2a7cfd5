import { useEffect, useState } from 'react';
import { collabSoundEnabled, setCollabSoundEnabled } from './collabSound';
import type { ShareRequest } from './collabTypes';
import { CollabChat } from './CollabChat';
import { CollabParticipants } from './CollabParticipants';
import { CollabShareSection } from './CollabShareSection';
import { useCollabStore } from './useCollabStore';

const COPIED_MS = 1500;

function InviteCode({ code }: { code: string }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  return (
    <button
      type="button"
      className="collab-panel__invite-code"
      aria-label={`Invite code ${code.split('').join(' ')}. Click to copy.`}
      onClick={() => void navigator.clipboard?.writeText(code).then(() => setCopied(true), () => undefined)}
    >
      <span className="collab-panel__code-text">{code}</span>
      <span className="collab-panel__copy">{copied ? 'copied' : 'copy'}</span>
    </button>
  );
}

function InviteByName() {
  const invite = useCollabStore((s) => s.invite);
  const [name, setName] = useState('');
  const send = () => {
    if (!name.trim()) return;
    invite(name);
    setName('');
  };
  return (
    <div className="collab-panel__row">
      <input
        className="collab-panel__field"
        aria-label="Invite by username"
        placeholder="Invite by username"
        value={name}
        onChange={(event) => setName(event.target.value)}
        onKeyDown={(event) => event.key === 'Enter' && send()}
      />
      <button type="button" className="collab-panel__secondary" onClick={send}>
        Invite
      </button>
    </div>
  );
}

/** A guest asks to turn the shared pane into another kind: nothing changes before the host says yes. */
function SwitchQuestionCard() {
  const question = useCollabStore((s) => s.switchQuestion);
  const answer = useCollabStore((s) => s.answerKindSwitch);
  if (!question) return null;
  return (
    <div className="collab-panel__card" role="alertdialog" aria-label="Switch request">
      <div>
        {question.username} asks to switch the shared pane to {question.kind === 'sftp' ? 'SFTP' : 'Terminal'}
      </div>
      <div className="collab-panel__row">
        <button type="button" className="collab-panel__primary" onClick={() => answer(true)}>
          Switch
        </button>
        <button type="button" className="collab-panel__secondary" onClick={() => answer(false)}>
          Decline
        </button>
      </div>
    </div>
  );
}

function SoundToggle() {
  const [on, setOn] = useState(collabSoundEnabled);
  return (
    <button
      type="button"
      className={`collab-panel__sound${on ? ' is-on' : ''}`}
      title={on ? 'Notification sounds on' : 'Notification sounds off'}
      aria-label={on ? 'Turn notification sounds off' : 'Turn notification sounds on'}
      onClick={() => {
        setCollabSoundEnabled(!on);
        setOn(!on);
      }}
    >
      <svg width="16" height="16" viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="1.4" aria-hidden="true">
        <path d="M3 6h2.5L9 3v10L5.5 10H3z" />
        {on ? <path d="M11 5.5a3.5 3.5 0 0 1 0 5M12.8 3.8a6 6 0 0 1 0 8.4" /> : <path d="M11 6l3 4M14 6l-3 4" />}
      </svg>
    </button>
  );
}

export interface CollabPanelProps {
  paneShare: ShareRequest | null;
  workspaceShare: ShareRequest | null;
  /** A shared pane runs on this computer: typing is granted only after a warning. */
  sharesThisComputer?: boolean;
}

/** The collaboration column: share or join, the room's code, participants and chat. */
export function CollabPanel({ paneShare, workspaceShare, sharesThisComputer = false }: CollabPanelProps) {
  const session = useCollabStore((s) => s.session);
  const error = useCollabStore((s) => s.error);
  const invites = useCollabStore((s) => s.invites);
  const lastGuestCode = useCollabStore((s) => s.lastGuestCode);
  const { connect, join, leave, dismissInvite, clearLastGuestCode } = useCollabStore.getState();
  const hosting = session?.role === 'host';

  return (
    <aside className="collab-panel" aria-label="Collaboration">
      <header className="collab-panel__header">
        <h2 className="collab-panel__title">Collaboration</h2>
      </header>
      <div className="collab-panel__body">
        {error && (
          <div className="collab-panel__error" role="alert">
            <span>{error}</span>
            <button type="button" className="collab-panel__secondary" onClick={() => void connect()}>
              Try again
            </button>
          </div>
        )}
        {!session && lastGuestCode && (
          <div className="collab-panel__card" aria-label="Session available">
            <div className="collab-panel__card-title">Session available</div>
            <div className="collab-panel__code-text">{lastGuestCode}</div>
            <div className="collab-panel__row">
              <button type="button" className="collab-panel__primary" onClick={() => void join(lastGuestCode)}>
                Rejoin
              </button>
              <button type="button" className="collab-panel__secondary" aria-label="Dismiss" onClick={clearLastGuestCode}>
                ×
              </button>
            </div>
          </div>
        )}
        {invites.map((invite) => (
          <div key={invite.code} className="collab-panel__card">
            <div>
              {invite.from} invited you to a {invite.kind} session
            </div>
            <div className="collab-panel__row">
              <button type="button" className="collab-panel__primary" onClick={() => void join(invite.code)}>
                Join
              </button>
              <button type="button" className="collab-panel__secondary" onClick={() => dismissInvite(invite.code)}>
                Dismiss
              </button>
            </div>
          </div>
        ))}
        <SwitchQuestionCard />
        {!session && <CollabShareSection paneShare={paneShare} workspaceShare={workspaceShare} />}
        {session && hosting && (
          <section className="collab-panel__section" aria-label="Invite">
            <h3 className="collab-panel__heading">Invite code</h3>
            <InviteCode code={session.code} />
            <InviteByName />
          </section>
        )}
        {session && <CollabParticipants hosting={hosting} sharesThisComputer={sharesThisComputer} />}
        {session && <CollabChat />}
      </div>
      <footer className="collab-panel__footer">
        <SoundToggle />
        {session && (
          <button type="button" className="collab-panel__leave" onClick={leave}>
            {hosting ? 'End session' : 'Leave session'}
          </button>
        )}
      </footer>
    </aside>
  );
}
