import { useState } from 'react';
import type { ShareRequest } from './collabTypes';
import { typedJoinCode } from './panelRules';
import { useCollabStore } from './useCollabStore';

export const WHOLE_LOGIN_WARNING = 'Guests with typing can change every file this login can';

/** What a share sends out, shown before it is started: the panes and, for file panes, the folder. */
function SharePreview({ share }: { share: ShareRequest }) {
  return (
    <ul className="collab-panel__preview" aria-label={`What ${share.title} shares`}>
      {share.panes.map((pane) => (
        <li key={pane.paneId}>
          <span className="collab-panel__preview-title">{pane.title}</span>
          {pane.meta && <span className="collab-panel__preview-meta">{pane.meta}</span>}
          {pane.kind === 'sftp' && <span className="collab-panel__preview-folder">Folder: {pane.root ?? '/'}</span>}
          {pane.kind === 'sftp' && (pane.root ?? '/') === '/' && <span className="collab-panel__warning">{WHOLE_LOGIN_WARNING}</span>}
        </li>
      ))}
    </ul>
  );
}

/** Without a session: share the focused pane or the split, or join a room by its code. */
export function CollabShareSection({ paneShare, workspaceShare }: { paneShare: ShareRequest | null; workspaceShare: ShareRequest | null }) {
  const share = useCollabStore((s) => s.share);
  const join = useCollabStore((s) => s.join);
  const [code, setCode] = useState('');
  const joinTyped = () => {
    if (code.trim()) void join(code);
  };
  return (
    <>
      <section className="collab-panel__section" aria-label="Share">
        <h3 className="collab-panel__heading">Share</h3>
        {paneShare ? (
          <>
            <button type="button" className="collab-panel__primary" onClick={() => void share(paneShare)}>
              Share {paneShare.kind}
            </button>
            <div className="collab-panel__hint">{paneShare.title}</div>
            <SharePreview share={paneShare} />
          </>
        ) : (
          <div className="collab-panel__hint">Focus a terminal or SFTP pane to share it</div>
        )}
        {workspaceShare && (
          <>
            <button type="button" className="collab-panel__secondary" onClick={() => void share(workspaceShare)}>
              Share workspace ({workspaceShare.panes.length} panes)
            </button>
            <SharePreview share={workspaceShare} />
          </>
        )}
        <div className="collab-panel__note">The collaboration service relays what you share.</div>
      </section>
      <section className="collab-panel__section" aria-label="Join">
        <h3 className="collab-panel__heading">Join</h3>
        <div className="collab-panel__row">
          <input
            className="collab-panel__code"
            placeholder="______"
            aria-label="Session code"
            maxLength={6}
            value={code}
            onChange={(event) => setCode(typedJoinCode(event.target.value))}
            onKeyDown={(event) => {
              if (event.key === 'Enter') joinTyped();
            }}
          />
          <button type="button" className="collab-panel__primary" aria-label="Join session" title="Join" disabled={!code.trim()} onClick={joinTyped}>
            Join
          </button>
        </div>
      </section>
    </>
  );
}
