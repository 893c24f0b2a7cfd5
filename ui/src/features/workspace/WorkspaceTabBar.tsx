import { useCallback, useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useAppRegistry } from '../../components/appRegistry';
import { listenForDrops } from '../../lib/dropListeners';
import { HOME_PANE_ID, MAX_TABS, resourceTabCount } from '../../model/paneRecords';
import { useAppStore } from '../../store/useAppStore';
import { clearDraggingSoon } from './paneDragData';
import { stripEntries } from './tabStripRules';
import { useWorkspaceTabBarSavedWorkspaces } from '../savedWorkspaces';
import { IconPlus } from './WorkspaceChromeIcons';
import { placeTab, stripDragged, type Hint } from './tabStripDrag';
import { RenameField } from './TabRenameField';
import { PaneTab } from './PaneTab';
import { GroupTab } from './GroupTab';
import { DetachZone } from './TabDetachZone';
import { TabMenu, type Menu } from './TabMenu';

export interface WorkspaceTabBarProps {
  onRequestNewTab: () => void;
  aiPanelVisible: boolean;
  onToggleAiPanel: () => void;
  collabPanelVisible: boolean;
  onToggleCollabPanel: () => void;
  /** A collaboration session exists. */
  collabActive: boolean;
  collabInviteCount: number;
  sidebarVisible: boolean;
  onToggleSidebar: () => void;
  /** A guest's tab of the shared session, before the own tabs. */
  collabGuestTab: { title: string; active: boolean; select: () => void } | null;
  /** Choosing an own tab leaves the shared session's view. */
  onActivateOwnTab: () => void;
}


const store = useAppStore.getState;






/** The bar along the top: sidebar toggle, the tab strip, the tab controls and the tab menu. */
export function WorkspaceTabBar(props: WorkspaceTabBarProps) {
  const { tabOrder, groups, canAdd, workspaceTitle, activeGroupId } = useAppStore(
    useShallow((s) => ({
      tabOrder: s.tabOrder,
      groups: s.workspaceGroups,
      canAdd: resourceTabCount(s.tabOrder, s.panes) < MAX_TABS,
      workspaceTitle: s.workspaceTabTitle,
      activeGroupId: s.activeWorkspaceId,
    })),
  );
  const [hint, setHint] = useState<Hint>(null);
  const [menu, setMenu] = useState<Menu>(null);
  const [renamingPane, setRenamingPane] = useState<string | null>(null);
  const [workspaceDraft, setWorkspaceDraft] = useState<string | null>(null);
  const strip = useRef<HTMLDivElement>(null);
  const entries = stripEntries(tabOrder, groups);
  const closeMenu = useCallback(() => setMenu(null), []);
  const openPaneMenu = useCallback((paneId: string, event: ReactMouseEvent) => {
    event.preventDefault();
    setMenu({ kind: 'pane', paneId, x: event.clientX, y: event.clientY });
  }, []);
  const renameDone = useCallback(() => setRenamingPane(null), []);
  const saved = useWorkspaceTabBarSavedWorkspaces(workspaceTitle);

  // Drops on the strip that no tab or zone took: to one end of the strip.
  useEffect(() => {
    const el = strip.current;
    if (!el) return;
    const over = (event: DragEvent) => {
      if (!stripDragged(event.dataTransfer)) return;
      event.preventDefault();
      setHint(null);
    };
    const drop = (event: DragEvent) => {
      event.preventDefault();
      setHint(null);
      const dragged = stripDragged(event.dataTransfer);
      const order = store().tabOrder;
      if (!dragged || dragged === HOME_PANE_ID) return;
      const rect = el.getBoundingClientRect();
      const start = event.clientX <= rect.left + rect.width / 2;
      const target = start ? order[0] : order[order.length - 1];
      if (target === dragged) return;
      placeTab(dragged, target, start ? 'before' : 'after');
      clearDraggingSoon();
    };
    return listenForDrops(el, { dragover: over, drop });
  }, []);

  const renameFromMenu = () => {
    if (!menu) return;
    if (menu.kind === 'pane') {
      setWorkspaceDraft(null);
      setRenamingPane(menu.paneId);
    } else {
      setRenamingPane(null);
      setWorkspaceDraft(workspaceTitle?.trim() || 'Workspace');
    }
  };

  const onStripKey = (event: React.KeyboardEvent) => {
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
    const tabs = Array.from(strip.current?.querySelectorAll<HTMLElement>('[role="tab"]') ?? []);
    const at = tabs.indexOf(document.activeElement as HTMLElement);
    if (at < 0 || tabs.length < 2) return;
    event.preventDefault();
    tabs[(at + (event.key === 'ArrowRight' ? 1 : tabs.length - 1)) % tabs.length].focus();
  };

  const Bell = useAppRegistry().regions.NotificationsBell;
  return (
    <div className="workspace-tabs">
      <div className="workspace-tabs__drag-strip" />
      <div className="workspace-tabs__controls-shield" />
      <button
        type="button"
        className={`workspace-tabs__new workspace-tabs__sidebar-toggle${props.sidebarVisible ? ' is-open' : ''}`}
        aria-label={props.sidebarVisible ? 'Hide sidebar' : 'Show sidebar'}
        title={props.sidebarVisible ? 'Hide sidebar' : 'Show sidebar'}
        onClick={props.onToggleSidebar}
      >
        ☰
      </button>
      <div
        ref={strip}
        className="workspace-tabs__scroll"
        role="tablist"
        aria-label="Sessions"
        onKeyDown={onStripKey}
        onClickCapture={(event) => {
          const tab = (event.target as HTMLElement).closest('[role="tab"]');
          if (tab && !tab.hasAttribute('data-collab-tab')) props.onActivateOwnTab();
        }}
      >
        {props.collabGuestTab && (
          <button
            type="button"
            role="tab"
            data-collab-tab=""
            aria-selected={props.collabGuestTab.active}
            className={`workspace-tabs__collab-tab${props.collabGuestTab.active ? ' is-active' : ''}`}
            title={props.collabGuestTab.title}
            onClick={props.collabGuestTab.select}
          >
            <span className="workspace-tabs__collab-tab-label">{props.collabGuestTab.title}</span>
          </button>
        )}
        {entries.map((entry) =>
          entry.type === 'pane' ? (
            <PaneTab
              key={entry.paneId}
              paneId={entry.paneId}
              hint={hint?.targetPaneId === entry.paneId ? hint : null}
              setHint={setHint}
              renaming={renamingPane === entry.paneId}
              onMenu={openPaneMenu}
              onRenameDone={renameDone}
            />
          ) : workspaceDraft !== null && entry.group.id === activeGroupId ? (
            <RenameField
              key={entry.group.id}
              label="Workspace tab name"
              initial={workspaceDraft}
              onCommit={(text) => store().setWorkspaceTabTitle(text.trim() || null)}
              onDone={() => setWorkspaceDraft(null)}
            />
          ) : (
            <GroupTab
              key={entry.group.id}
              group={entry.group}
              onMenu={(event) => {
                event.preventDefault();
                setMenu({ kind: 'workspace', x: event.clientX, y: event.clientY });
              }}
            />
          ),
        )}
        <div className="workspace-tabs__controls">
          <button
            type="button"
            className="workspace-tabs__new"
            aria-label="New tab"
            disabled={!canAdd}
            title={canAdd ? 'New tab (full width - drag tab onto terminal to split)' : `Maximum sessions (${MAX_TABS})`}
            onClick={() => canAdd && props.onRequestNewTab()}
          >
            <IconPlus />
          </button>
          <DetachZone />
        </div>
      </div>
      <button
        type="button"
        className={`workspace-tabs__new workspace-tabs__ai${props.aiPanelVisible ? ' is-active' : ''}`}
        aria-label="Toggle AI Chat"
        title={/Mac/.test(navigator.userAgent) ? 'Toggle AI Chat (⌘⌥A)' : 'Toggle AI Chat (Ctrl+Alt+A)'}
        onClick={props.onToggleAiPanel}
      >
        AI
      </button>
      <button
        type="button"
        className={`workspace-tabs__new workspace-tabs__collab${props.collabPanelVisible || props.collabActive ? ' is-active' : ''}`}
        aria-label="Toggle collaboration"
        title="Toggle collaboration"
        onClick={props.onToggleCollabPanel}
      >
        ⇄
        {props.collabInviteCount > 0 && (
          <span className="workspace-tabs__badge" aria-label={`${props.collabInviteCount} invitations`}>
            {props.collabInviteCount}
          </span>
        )}
      </button>
      {Bell && <Bell />}
      {menu && (
        <TabMenu
          menu={menu}
          onClose={closeMenu}
          onRename={renameFromMenu}
          onSave={saved.openSaveWorkspaceModal}
          onUpdate={saved.openUpdateWorkspaceModal}
        />
      )}
      {saved.dialogs}
    </div>
  );
}
