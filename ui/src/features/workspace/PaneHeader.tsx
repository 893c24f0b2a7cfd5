import { useRef, type MouseEvent } from 'react';
import { useAppRegistry } from '../../components/appRegistry';
import { paneDisplayTitle, paneHostLine } from '../../model/paneDisplayTitle';
import { paneKind } from '../../model/paneKinds';
import type { PaneRuntime } from '../../model/paneRecords';
import { connectPaneToHost } from '../../services/paneConnection';
import { useAppStore } from '../../store/useAppStore';
import type { Host } from '../../types/records';
import { closePane } from './paneClosing';
import { PaneHeaderDropOverlay } from './PaneDropOverlay';
import { openSiblingPane, switchPaneKind } from './paneKindSwitch';
import { PaneTitleEditor } from './PaneTitleEditor';
import { usePaneDraggable } from './usePaneDraggable';
import { detachPaneFromWorkspace } from './workspaceCommands';

interface PaneHeaderProps {
  paneId: string;
  pane: PaneRuntime;
  host: Host | undefined;
  connected: boolean;
  focused: boolean;
  onlyTab: boolean;
  inSplit: boolean;
  /** A drag is under way that may drop on this header. */
  headerDropShown: boolean;
}

/** A pane's header: the drag handle, the title or the kind's own parts, the mode switch and the buttons. */
export function PaneHeader({ paneId, pane, host, connected, focused, onlyTab, inSplit, headerDropShown }: PaneHeaderProps) {
  const { kind, status } = pane;
  const rules = paneKind(kind);
  const ownHeader = useAppRegistry().paneHeaders[kind];
  const setDragging = useAppStore((s) => s.setDraggingPaneId);
  const identity = useRef<HTMLDivElement>(null);
  usePaneDraggable(identity, paneId, kind !== 'home', setDragging, 'header');
  const title = paneDisplayTitle(pane, host);
  const hostLine = paneHostLine(pane, host);
  const closeTitle = onlyTab
    ? connected
      ? 'Close session and leave workspace empty'
      : 'Close last tab (empty workspace)'
    : connected
      ? 'Close pane (disconnects)'
      : 'Close pane';

  const modeButton = (mode: 'terminal' | 'sftp', label: string) => {
    const open = (event: MouseEvent, where: 'split' | 'tab') => {
      event.preventDefault();
      void openSiblingPane(paneId, mode, where);
    };
    return (
      <button
        type="button"
        className={`pane-chrome__seg${kind === mode ? ' active' : ''}`}
        aria-pressed={kind === mode}
        onClick={() => void switchPaneKind(paneId, mode)}
        onAuxClick={(event) => event.button === 1 && open(event, 'split')}
        onContextMenu={(event) => open(event, 'tab')}
      >
        {label}
      </button>
    );
  };

  return (
    <div
      className="pane-chrome__toolbar pane-chrome__toolbar--ref"
      data-pane-kind={kind}
      data-connected={String(connected)}
      data-focused={String(focused)}
    >
      <div
        ref={identity}
        className="pane-chrome__identity"
        aria-label="Drag pane - split or move on another pane"
        title="Drag the header onto another pane to split or swap; onto the tab bar to detach"
      >
        <span className="pane-chrome__drag-handle" aria-hidden="true">
          ⠿
        </span>
        {rules.header === 'own' && connected && ownHeader && <ownHeader.Title paneId={paneId} />}
        {rules.header === 'title' && (
          <span className="pane-chrome__heading">
            <PaneTitleEditor
              paneId={paneId}
              title={title}
              userTitle={pane.sessionTitle}
              username={host?.username}
              hostname={host?.hostname}
            />
            {hostLine && <span className="pane-chrome__meta">{hostLine}</span>}
          </span>
        )}
      </div>
      <div className="pane-chrome__toolbar-actions">
        {rules.modeSwitch && (
          <div className="pane-chrome__segment" role="group" aria-label="Pane mode">
            {modeButton('terminal', 'Terminal')}
            {modeButton('sftp', 'SFTP')}
          </div>
        )}
        <div className="pane-chrome__actions">
          {rules.header === 'own' && connected && pane.editorPath && ownHeader && <ownHeader.Actions paneId={paneId} />}
          {!connected && status === 'error' && (
            <button
              type="button"
              className="btn btn-sm btn-primary"
              disabled={!host}
              onClick={() => {
                const s = useAppStore.getState();
                const current = s.panes[paneId];
                if (current && host) void connectPaneToHost(paneId, current, host, s.setPane);
              }}
            >
              Connect
            </button>
          )}
          {inSplit && (
            <button
              type="button"
              className="pane-chrome__detach"
              title="Detach this pane from the workspace split"
              aria-label="Detach pane from workspace"
              onClick={() => detachPaneFromWorkspace(paneId)}
            >
              ⇱
            </button>
          )}
          <button
            type="button"
            className="pane-chrome__close"
            title={closeTitle}
            aria-label={onlyTab ? 'Close tab' : 'Close pane'}
            onClick={() => void closePane(paneId)}
          >
            ×
          </button>
        </div>
      </div>
      {headerDropShown && <PaneHeaderDropOverlay paneId={paneId} />}
    </div>
  );
}
