import { appConfirm } from '../../lib/appDialogs';
import type { CollabMember } from './collabTypes';
import { avatarLetter } from './panelRules';
import { useCollabStore } from './useCollabStore';

export const thisComputerWarning = (username: string) =>
  `The shared pane is this computer, not a remote host: ${username} will type into its shell and change its files as you.`;

export function CollabParticipants({ hosting, sharesThisComputer }: { hosting: boolean; sharesThisComputer: boolean }) {
  const members = useCollabStore((s) => s.members);
  const grant = useCollabStore((s) => s.grant);
  const toggle = async (member: CollabMember) => {
    if (!member.canWrite && sharesThisComputer && !(await appConfirm(thisComputerWarning(member.username), { danger: true, okLabel: 'Allow typing' }))) return;
    grant(member.connId, !member.canWrite);
  };
  const row = (member: CollabMember) => (
    <li key={member.connId} className="collab-panel__member">
      <span className="collab-panel__avatar" aria-hidden="true">
        {avatarLetter(member.username)}
      </span>
      <span className="collab-panel__member-name">{member.username}</span>
      {member.role === 'host' && <span className="collab-panel__badge">host</span>}
      {member.role === 'guest' && member.canWrite && <span className="collab-panel__badge collab-panel__badge--typing">typing</span>}
      {hosting && member.role === 'guest' && (
        <button
          type="button"
          className={`collab-panel__grant${member.canWrite ? ' is-on' : ''}`}
          aria-label={member.canWrite ? `Revoke typing for ${member.username}` : `Allow ${member.username} to type`}
          onClick={() => void toggle(member)}
        >
          {member.canWrite ? 'Can type' : 'View only'}
        </button>
      )}
    </li>
  );
  return (
    <section className="collab-panel__section" aria-label="Participants">
      <h3 className="collab-panel__heading">Participants ({members.length})</h3>
      <ul className="collab-panel__members">{members.map(row)}</ul>
    </section>
  );
}
