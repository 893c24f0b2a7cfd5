// The collaboration feature's hold on the workspace: the connection at start, the panel on
// invitations and switch requests, the share following the host's focus, a guest's switch
// carried out on the host, the panes' published mirrors, and the guest's session tab.
import { useEffect, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { deliverSharedBrowserUrl, setPaneMirrorSink } from '../../services/paneMirrors';
import { useAppStore } from '../../store/useAppStore';
import { sharedKindFromLayout } from './collabRules';
import { sessionSharePane } from './shareDescriptors';
import { getCollabSharedPaneId, setCollabSwitchKindHandler, useCollabStore } from './useCollabStore';

const app = useAppStore.getState;
const collab = useCollabStore.getState;

function followFocus(): void {
  if (collab().session?.role !== 'host') return;
  const { focusedPaneId } = app();
  const pane = focusedPaneId ? sessionSharePane(app(), focusedPaneId) : null;
  if (pane) collab().retargetShare(pane);
}

/** Turns a pane into a terminal or a file browser (the workspace's own mode switch). */
export type PaneKindSwitch = (paneId: string, kind: 'terminal' | 'sftp') => Promise<void>;

async function switchSharedPane(kind: 'terminal' | 'sftp', switchPaneKind: PaneKindSwitch): Promise<void> {
  const paneId = getCollabSharedPaneId() ?? app().focusedPaneId;
  const pane = paneId ? app().panes[paneId] : undefined;
  if (!paneId || !pane || pane.kind === kind || !app().hosts.some((h) => h.id === pane.hostId)) return;
  await switchPaneKind(paneId, kind);
  const switched = sessionSharePane(app(), paneId);
  if (switched?.kind === kind) collab().retargetShare(switched);
}

export interface CollabGuestTab {
  title: string;
  active: boolean;
  select(): void;
}

export interface CollabWorkspace {
  /** A session exists (hosting or joined). */
  active: boolean;
  inviteCount: number;
  guestTab: CollabGuestTab | null;
  /** The guest's shared session fills the workspace instead of the own tabs. */
  guestViewShown: boolean;
  showOwnTabs(): void;
}

export function useCollabWorkspace(openPanel: () => void, switchPaneKind: PaneKindSwitch): CollabWorkspace {
  const { session, layout, inviteCount, asking } = useCollabStore(
    useShallow((s) => ({ session: s.session, layout: s.layout, inviteCount: s.invites.length, asking: s.switchQuestion !== null })),
  );
  const tabCount = useAppStore((s) => s.tabOrder.length);
  const guest = session?.role === 'guest';
  const [viewActive, setViewActive] = useState(false);
  const [seen, setSeen] = useState({ guest, tabCount });
  if (seen.guest !== guest || seen.tabCount !== tabCount) {
    // Joining shows the shared session; leaving it, or opening a tab of one's own, shows the own tabs.
    setSeen({ guest, tabCount });
    if (guest !== seen.guest) setViewActive(guest);
    else if (tabCount > seen.tabCount) setViewActive(false);
  }

  useEffect(() => {
    void collab().connect();
    setPaneMirrorSink({
      sftpListed: (paneId, listing) => collab().broadcastSftpForPane(paneId, listing),
      browserSettled: (paneId, url) => collab().broadcastBrowserUrlForPane(paneId, url),
    });
    setCollabSwitchKindHandler((kind) => void switchSharedPane(kind, switchPaneKind));
    const stopFollowingFocus = useAppStore.subscribe(followFocus);
    const stopHearing = useCollabStore.subscribe((state, before) => {
      if (state.session !== before.session) followFocus();
      if (state.session?.role !== 'host' || state.browserUrlByStream === before.browserUrlByStream) return;
      for (const [paneId, url] of Object.entries(state.browserUrlByStream)) {
        if (before.browserUrlByStream[paneId] !== url) deliverSharedBrowserUrl(paneId, url);
      }
    });
    return () => {
      setPaneMirrorSink(null);
      setCollabSwitchKindHandler(null);
      stopFollowingFocus();
      stopHearing();
    };
  }, [switchPaneKind]);

  useEffect(() => {
    if (inviteCount > 0 || asking) openPanel();
  }, [inviteCount, asking, openPanel]);

  const guestTab =
    guest && session
      ? { title: `${session.host}'s ${sharedKindFromLayout(layout, session.kind)}`, active: viewActive, select: () => setViewActive(true) }
      : null;
  return { active: session !== null, inviteCount, guestTab, guestViewShown: guest && viewActive, showOwnTabs: () => setViewActive(false) };
}
