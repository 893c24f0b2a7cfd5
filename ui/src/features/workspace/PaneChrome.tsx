import { useEffect } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { paneKind } from '../../model/paneKinds';
import { newPaneState, type PaneRuntime } from '../../model/paneRecords';
import { containsLeaf, leafCount } from '../../model/splitLayout';
import { connectPaneToHost } from '../../services/paneConnection';
import { useAppStore } from '../../store/useAppStore';
import { HomePane } from './HomePane';
import { PaneBody } from './PaneBody';
import { PaneDropOverlay } from './PaneDropOverlay';
import { PaneHeader } from './PaneHeader';
import { PaneConnected, PaneConnecting, PaneReady } from './PaneStateText';

const NO_HOST_PANE: PaneRuntime = { ...newPaneState(), hostId: null };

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

  const frameClass = `pane-chrome ${focused ? 'pane-chrome--focused' : 'pane-chrome--inactive'}${dragging ? ' pane-chrome--drag-source' : ''}`;
  const body = (() => {
    if (status === 'connecting') {
      return <PaneConnecting />;
    }
    const bodyProps = { paneId, sessionId, isConnected: connected, isPaneFocused: focused };
    if (!rules.session) return <PaneBody kind={kind} {...bodyProps} fallback={null} />;
    if (!connected || (rules.needsFile && !pane.editorPath)) {
      return <PaneReady kind={kind} />;
    }
    return <PaneBody kind={kind} {...bodyProps} fallback={<PaneConnected kind={kind} />} />;
  })();

  return (
    <div className={frameClass} onMouseDown={() => setFocusedPane(paneId)}>
      <PaneHeader
        paneId={paneId}
        pane={pane}
        host={host}
        connected={connected}
        focused={focused}
        onlyTab={onlyTab}
        inSplit={inSplit}
        headerDropShown={anyDrag && !dragging && !editorDragSource && inSplit}
      />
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
