import type { CollabMember } from './collabTypes';
import { avatarLetter } from './panelRules';
import { useCollabStore } from './useCollabStore';

export function CollabParticipants({ hosting }: { hosting: boolean }) {
  const members = useCollabStore((s) => s.members);
  const grant = useCollabStore((s) => s.grant);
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
          onClick={() => grant(member.connId, !member.canWrite)}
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
