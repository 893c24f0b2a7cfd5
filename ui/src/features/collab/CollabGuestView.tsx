import { lazy, Suspense, useMemo } from 'react';
import { relaySftpPanel } from '../sftp';
import { createCollabSftpTransport } from './collabSftpTransport';
import type { CollabLayout, CollabTree } from './frames';
import { CollabMirrorTerminal } from './CollabMirrorTerminal';
import { GuestBrowserView } from './GuestBrowserView';
import { GuestListing } from './GuestListing';
import { useCollabStore } from './useCollabStore';

const SftpPanel = lazy(relaySftpPanel);

function RelaySftp({ stream }: { stream: string }) {
  const transport = useMemo(() => createCollabSftpTransport(stream), [stream]);
  // The panel starts in the host's shared folder: it waits until the host has named one.
  const start = useCollabStore((s) => s.sftpByStream[stream]?.path);
  const loading = <div className="collab-guest__state">Loading SFTP…</div>;
  if (!start) return loading;
  return (
    <Suspense fallback={loading}>
      <SftpPanel paneId={stream} sessionId={stream} transport={transport} initialPath={start} />
    </Suspense>
  );
}

function ModeSwitch({ kind, oneLeaf }: { kind: string; oneLeaf: boolean }) {
  const canWrite = useCollabStore((s) => s.canWrite);
  const connected = useCollabStore((s) => s.connStatus === 'connected');
  const pending = useCollabStore((s) => s.pendingKindSwitch);
  const shown = oneLeaf ? (pending ?? kind) : kind;
  const switching = oneLeaf && pending !== null && pending !== kind;
  const allowed = canWrite && connected && oneLeaf && (kind === 'terminal' || kind === 'sftp') && !switching;
  const button = (mode: 'terminal' | 'sftp', label: string) => (
    <button
      type="button"
      className={`pane-chrome__seg${shown === mode ? ' active' : ''}`}
      aria-pressed={shown === mode}
      disabled={!allowed}
      onClick={() => useCollabStore.getState().requestKindSwitch(mode)}
    >
      {label}
    </button>
  );
  return (
    <div className="pane-chrome__segment" role="group" aria-label="Pane mode">
      {button('terminal', 'Terminal')}
      {button('sftp', 'SFTP')}
    </div>
  );
}

function GuestPane({ paneId, layout }: { paneId: string; layout: CollabLayout }) {
  const entry = layout.panes[paneId];
  const canWrite = useCollabStore((s) => s.canWrite);
  const pending = useCollabStore((s) => s.pendingKindSwitch);
  if (!entry) return <div className="collab-guest__state">This pane isn't shared.</div>;
  const oneLeaf = layout.tree.type === 'leaf';
  const switching = oneLeaf && pending !== null && pending !== entry.kind;
  const body = (() => {
    if (entry.kind === 'sftp') return canWrite ? <RelaySftp stream={paneId} /> : <GuestListing stream={paneId} />;
    if (entry.kind === 'browser') return <GuestBrowserView stream={paneId} />;
    return <CollabMirrorTerminal stream={paneId} canWrite={canWrite} />;
  })();
  return (
    <div className="pane-chrome pane-chrome--focused collab-guest__pane" data-stream={paneId}>
      <div className="pane-chrome__toolbar pane-chrome__toolbar--ref" data-pane-kind={entry.kind}>
        <div className="pane-chrome__identity">
          <span className="pane-chrome__drag-handle" aria-hidden="true">
            ⠿
          </span>
          <span className="pane-chrome__heading">
            <span className="collab-guest__title" title={entry.title}>
              {entry.title}
            </span>
            {entry.meta && <span className="pane-chrome__meta">{entry.meta}</span>}
          </span>
        </div>
        <div className="pane-chrome__toolbar-actions">
          {entry.kind !== 'browser' && <ModeSwitch kind={entry.kind} oneLeaf={oneLeaf} />}
          <button type="button" className="pane-chrome__close" title="Leave this session" aria-label="Leave session" onClick={() => useCollabStore.getState().leave()}>
            ×
          </button>
        </div>
      </div>
      <div className={`pane-chrome__body collab-guest__body${switching ? ' is-switching' : ''}`}>{body}</div>
    </div>
  );
}

function GuestTree({ tree, layout }: { tree: CollabTree; layout: CollabLayout }) {
  if (tree.type === 'leaf') return <GuestPane paneId={tree.paneId} layout={layout} />;
  const [first, second] = tree.type === 'horizontal' ? [tree.left, tree.right] : [tree.top, tree.bottom];
  return (
    <div className={`collab-guest__split collab-guest__split--${tree.type}`}>
      <div className="collab-guest__half">
        <GuestTree tree={first} layout={layout} />
      </div>
      <div className="collab-guest__half">
        <GuestTree tree={second} layout={layout} />
      </div>
    </div>
  );
}

/** What a guest sees in place of its own tabs: the host's shared panes, live. */
export default function CollabGuestView() {
  const guest = useCollabStore((s) => s.session?.role === 'guest');
  const layout = useCollabStore((s) => s.layout);
  const notice = useCollabStore((s) => s.switchNotice);
  if (!guest) return null;
  return (
    <div className="collab-guest" aria-label="Shared session">
      {notice && (
        <div className="collab-guest__notice" role="status">
          {notice}
        </div>
      )}
      {layout ? <GuestTree tree={layout.tree} layout={layout} /> : <div className="collab-guest__state">Connecting to the session…</div>}
    </div>
  );
}
