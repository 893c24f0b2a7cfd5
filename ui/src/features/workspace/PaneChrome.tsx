import { useEffect, type MouseEvent } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { paneDisplayTitle, paneHostLine } from '../../model/paneDisplayTitle';
import { useAppRegistry } from '../../components/appRegistry';
import { paneKind } from '../../model/paneKinds';
import { newPaneState, type PaneRuntime } from '../../model/paneRecords';
import { useAppStore } from '../../store/useAppStore';
import { HomePane } from './HomePane';
import { PaneBody } from './PaneBody';
import { connectPaneToHost, disconnectPaneSession } from '../../services/paneConnection';
import { clearDraggingSoon, draggedPaneId, paneDropHandledRecently, setupPaneDragDataTransfer } from './paneDragData';
import { PaneDropOverlay, PaneHeaderDropOverlay } from './PaneDropOverlay';
import { openSiblingPane, switchPaneKind } from './paneKindSwitch';
import { PaneTitleEditor } from './PaneTitleEditor';
import { dropPaneAtPoint } from './paneDropFallback';
import { containsLeaf, leafCount } from '../../model/splitLayout';
import { mayClosePanes } from '../editor';
import { detachPaneFromWorkspace, removePane } from './workspaceCommands';

const NO_HOST_PANE: PaneRuntime = { ...newPaneState(), hostId: null };

/** Closes the pane's session, then removes the pane even when closing failed. */
export async function closePane(paneId: string): Promise<void> {
  const pane = useAppStore.getState().panes[paneId];
  if (!pane || !(await mayClosePanes([paneId]))) return;
  if (pane.sessionId) await disconnectPaneSession(paneId, pane, useAppStore.getState().setPane).catch(() => undefined);
  removePane(paneId);
}

function ConnectionState({ pane }: { pane: PaneRuntime }) {
  return (
    <div className="pane-chrome__placeholder" role="status">
      <span className="pane-chrome__placeholder-kind">{paneKind(pane.kind).label}</span>
      <span className="pane-chrome__placeholder-title">Connected</span>
      <span className="pane-chrome__placeholder-hint">The session is open; this pane's view is not part of this build yet.</span>
    </div>
  );
}

/** The frame around one pane: header, error banner, body and the drop targets of pane drags. */
export function PaneChrome({ paneId }: { paneId: string }) {
  const pane = useAppStore((s) => s.panes[paneId]) ?? NO_HOST_PANE;
  const host = useAppStore((s) => s.hosts.find((h) => h.id === pane.hostId));
  const { focused, dragging, editorDragSource, anyDrag, onlyTab, inSplit } = useAppStore(
    useShallow((s) => ({
      focused: s.focusedPaneId === paneId,
      editorDragSource: s.draggingEditorTab?.sourcePaneId === paneId,
      dragging: s.draggingPaneId === paneId,
      anyDrag: s.draggingPaneId !== null || s.draggingEditorTab !== null,
      onlyTab: s.tabOrder.length === 1,
      inSplit: leafCount(s.workspaceLayout) >= 2 && containsLeaf(s.workspaceLayout, paneId),
    })),
  );
  const setFocusedPane = useAppStore((s) => s.setFocusedPane);
  const { kind, status, sessionId } = pane;
  const rules = paneKind(kind);
  const ownHeader = useAppRegistry().paneHeaders[kind];
  const connected = status === 'connected' && sessionId !== null;
  const hostUser = host?.username?.trim() ?? '';

  // A focused idle pane of a host with a user name connects by itself.
  useEffect(() => {
    if (!focused || !rules.session || status !== 'idle' || sessionId) return;
    if (!host || !hostUser) return;
    const s = useAppStore.getState();
    const current = s.panes[paneId];
    if (current) void connectPaneToHost(paneId, current, host, s.setPane);
  }, [focused, rules, status, sessionId, host, hostUser, paneId]);

  if (!rules.framed) return <HomePane />;

  const title = paneDisplayTitle(pane, host);
  const hostLine = paneHostLine(pane, host);
  const frameClass = `pane-chrome ${focused ? 'pane-chrome--focused' : 'pane-chrome--inactive'}${dragging ? ' pane-chrome--drag-source' : ''}`;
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

  const body = (() => {
    if (status === 'connecting') {
      return (
        <div className="pane-chrome__connecting" aria-live="polite">
          <span>Connecting…</span>
          <span className="pane-chrome__shimmer" />
        </div>
      );
    }
    const bodyProps = { paneId, sessionId, isConnected: connected, isPaneFocused: focused };
    if (!rules.session) return <PaneBody kind={kind} {...bodyProps} fallback={null} />;
    if (!connected || (rules.needsFile && !pane.editorPath)) {
      return (
        <div className="pane-chrome__placeholder">
          <span className="pane-chrome__placeholder-kind">{rules.label}</span>
          <span className="pane-chrome__placeholder-title">Ready</span>
          <span className="pane-chrome__placeholder-hint">Pick a host — connection starts automatically for Terminal, SFTP or Editor.</span>
        </div>
      );
    }
    return <PaneBody kind={kind} {...bodyProps} fallback={<ConnectionState pane={pane} />} />;
  })();

  return (
    <div className={frameClass} onMouseDown={() => setFocusedPane(paneId)}>
      <div
        className="pane-chrome__toolbar pane-chrome__toolbar--ref"
        data-pane-kind={kind}
        data-connected={String(connected)}
        data-focused={String(focused)}
      >
        <div
          className="pane-chrome__identity"
          draggable
          aria-label="Drag pane - split or move on another pane"
          title="Drag the header onto another pane to split or swap; onto the tab bar to detach"
          onDragStart={(event) => setupPaneDragDataTransfer(event.nativeEvent, paneId)}
          onDragEnd={(event) => {
            const id = draggedPaneId(event.dataTransfer) ?? paneId;
            if (!paneDropHandledRecently()) dropPaneAtPoint(id, event.clientX, event.clientY);
            clearDraggingSoon();
          }}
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
        {anyDrag && !dragging && !editorDragSource && inSplit && <PaneHeaderDropOverlay paneId={paneId} />}
      </div>
      {pane.errorMsg && (
        <div className="pane-chrome__banner--error" role="alert">
          {pane.errorMsg}
        </div>
      )}
      <div className="pane-chrome__body">
        {body}
        {anyDrag && !dragging && <PaneDropOverlay paneId={paneId} />}
      </div>
    </div>
  );
}
