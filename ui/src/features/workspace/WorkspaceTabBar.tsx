import { memo, useCallback, useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useAppRegistry } from '../../components/appRegistry';
import { listenForDrops } from '../../lib/dropListeners';
import { paneDisplayTitle } from '../../model/paneDisplayTitle';
import { HOME_PANE_ID, MAX_TABS, resourceTabCount } from '../../model/paneRecords';
import { useAppStore } from '../../store/useAppStore';
import { clearDraggingSoon, draggedPaneId, leftElement, markPaneDropHandled } from './paneDragData';
import { containsLeaf, leafOrder } from '../../model/splitLayout';
import { closeAllTabs, closePaneById, closeWorkspaceById } from './tabBarActions';
import { dropSide, stripEntries } from './tabStripRules';
import { usePaneDraggable } from './usePaneDraggable';
import { useWorkspaceTabBarSavedWorkspaces } from '../savedWorkspaces';
import { IconPlus, IconSplit, KindIcon } from './WorkspaceChromeIcons';
import type { WorkspaceGroup } from '../../model/workspaceGroups';
import { detachPaneFromWorkspace, movePaneByDrag, reorderTab } from './workspaceCommands';

export interface WorkspaceTabBarProps {
  onRequestNewTab: () => void;
  aiPanelVisible: boolean;
  onToggleAiPanel: () => void;
  collabPanelVisible: boolean;
  onToggleCollabPanel: () => void;
  sidebarVisible: boolean;
  onToggleSidebar: () => void;
}

type Hint = { targetPaneId: string; position: 'before' | 'after' } | null;
type Menu = { kind: 'workspace'; x: number; y: number } | { kind: 'pane'; paneId: string; x: number; y: number } | null;

const store = useAppStore.getState;

/** A tab drag's pane when it may be dropped in the strip: a known tab. */
function stripDragged(data: DataTransfer | null): string | null {
  const id = store().draggingPaneId ?? draggedPaneId(data);
  return id && store().tabOrder.includes(id) ? id : null;
}

/** Detaches a pane of the shown split, then puts its tab next to the target. */
function placeTab(dragged: string, target: string, side: 'before' | 'after') {
  if (containsLeaf(store().workspaceLayout, dragged)) detachPaneFromWorkspace(dragged);
  reorderTab(dragged, target, side);
  store().setDraggingPaneId(null);
}

/** An inline rename: Enter or leaving commits, Escape cancels. */
function RenameField({ label, initial, onCommit, onDone }: { label: string; initial: string; onCommit: (text: string) => void; onDone: () => void }) {
  const [draft, setDraft] = useState(initial);
  const cancelled = useRef(false);
  return (
    <input
      className="workspace-tab__title-input"
      aria-label={label}
      autoFocus
      value={draft}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={() => {
        if (!cancelled.current) onCommit(draft);
        onDone();
      }}
      onKeyDown={(e) => {
        if (e.key === 'Enter') e.currentTarget.blur();
        if (e.key === 'Escape') {
          cancelled.current = true;
          onDone();
        }
      }}
    />
  );
}

interface PaneTabProps {
  paneId: string;
  hint: Hint;
  setHint: (hint: Hint) => void;
  renaming: boolean;
  onMenu: (paneId: string, event: ReactMouseEvent) => void;
  onRenameDone: () => void;
}

const PaneTab = memo(function PaneTab({ paneId, hint, setHint, renaming, onMenu, onRenameDone }: PaneTabProps) {
  const pane = useAppStore((s) => s.panes[paneId]);
  const host = useAppStore((s) => s.hosts.find((h) => h.id === pane?.hostId));
  const active = useAppStore((s) => s.focusedPaneId === paneId);
  const dragging = useAppStore((s) => s.draggingPaneId === paneId);
  const setDragging = useAppStore((s) => s.setDraggingPaneId);
  const wrapper = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const home = paneId === HOME_PANE_ID;
  const title = paneDisplayTitle(pane, host);
  usePaneDraggable(button, paneId, !home && !renaming, setDragging);

  useEffect(() => {
    const el = wrapper.current;
    if (!el || home) return;
    const over = (event: DragEvent) => {
      const dragged = stripDragged(event.dataTransfer);
      if (!dragged || dragged === HOME_PANE_ID || dragged === paneId) return;
      event.preventDefault();
      event.stopPropagation();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'move';
      setHint({ targetPaneId: paneId, position: dropSide(el.getBoundingClientRect(), event.clientX) });
    };
    const leave = (event: DragEvent) => {
      if (leftElement(el, event)) setHint(null);
    };
    const drop = (event: DragEvent) => {
      event.preventDefault();
      event.stopPropagation();
      const dragged = stripDragged(event.dataTransfer);
      setHint(null);
      if (!dragged || dragged === HOME_PANE_ID || dragged === paneId) return;
      placeTab(dragged, paneId, dropSide(el.getBoundingClientRect(), event.clientX));
      markPaneDropHandled();
    };
    return listenForDrops(el, { dragenter: over, dragover: over, dragleave: leave, drop });
  }, [paneId, home, setHint]);

  const hinted = hint?.targetPaneId === paneId ? hint.position : null;
  const classes = ['workspace-tab'];
  if (active) classes.push('workspace-tab--active');
  if (dragging) classes.push('workspace-tab--dragging');
  if (renaming) classes.push('workspace-tab--editing');
  if (home) classes.push('workspace-tab--locked');
  if (hinted) classes.push('workspace-tab--drop-target');
  return (
    <div
      ref={wrapper}
      className={`workspace-tab-cluster${active ? ' is-active' : ''}${hinted ? ` workspace-tab-cluster--drop-${hinted}` : ''}`}
      data-pane-id={paneId}
      role="group"
      aria-label={title}
    >
      <button
        ref={button}
        type="button"
        role="tab"
        aria-selected={active}
        className={classes.join(' ')}
        title={home ? undefined : 'Drag onto a pane below to split or move. Right-click to rename or save workspace.'}
        onClick={() => store().setFocusedPane(paneId)}
        onContextMenu={(event) => onMenu(paneId, event)}
        onAuxClick={(event) => {
          if (event.button === 1 && !renaming) void closePaneById(paneId);
        }}
      >
        <span className="workspace-tab__icon">{pane && <KindIcon kind={pane.kind} />}</span>
        {renaming ? (
          <RenameField
            label="Tab name"
            initial={pane?.sessionTitle?.trim() || title}
            onCommit={(text) => store().setPane(paneId, { sessionTitle: text.trim() || null })}
            onDone={onRenameDone}
          />
        ) : (
          <span className="workspace-tab__label">{title}</span>
        )}
        {!home && !renaming && (
          <span
            className="workspace-tab__close"
            aria-hidden="true"
            onClick={(event) => {
              event.stopPropagation();
              void closePaneById(paneId);
            }}
          >
            ×
          </span>
        )}
      </button>
      {!home && (
        <button type="button" className="workspace-tab__close-sr" aria-label={`Close tab ${title}`} onClick={() => void closePaneById(paneId)} />
      )}
    </div>
  );
});

function GroupTab({ group, onMenu }: { group: WorkspaceGroup; onMenu: (event: ReactMouseEvent) => void }) {
  const active = useAppStore((s) => s.activeWorkspaceId === group.id || (s.focusedPaneId !== null && containsLeaf(group.layout, s.focusedPaneId)));
  const focused = useAppStore((s) => s.focusedPaneId);
  const setDragging = useAppStore((s) => s.setDraggingPaneId);
  const button = useRef<HTMLButtonElement>(null);
  const leaves = leafOrder(group.layout);
  const label = group.title?.trim() || 'Workspace';
  const target = focused && leaves.includes(focused) ? focused : leaves[0];
  usePaneDraggable(button, leaves[0], true, setDragging);

  useEffect(() => {
    const el = button.current;
    if (!el) return;
    const over = (event: DragEvent) => {
      const dragged = store().draggingPaneId;
      if (!dragged || !store().tabOrder.includes(dragged) || containsLeaf(group.layout, dragged)) return;
      event.preventDefault();
      event.stopPropagation();
    };
    const drop = (event: DragEvent) => {
      event.preventDefault();
      event.stopPropagation();
      const dragged = stripDragged(event.dataTransfer);
      store().activateWorkspaceGroup(group.id);
      if (dragged && !containsLeaf(group.layout, dragged) && target) {
        movePaneByDrag(dragged, target, 'right');
        store().setDraggingPaneId(null);
      }
      markPaneDropHandled();
    };
    return listenForDrops(el, { dragenter: over, dragover: over, drop });
  }, [group, target]);

  return (
    <div className={`workspace-tab-cluster${active ? ' is-active' : ''}`} role="group" aria-label={label}>
      <button
        ref={button}
        type="button"
        role="tab"
        aria-selected={active}
        className={`workspace-tab${active ? ' workspace-tab--active' : ''}`}
        onClick={() => store().activateWorkspaceGroup(group.id)}
        onContextMenu={(event) => {
          store().activateWorkspaceGroup(group.id);
          onMenu(event);
        }}
        onAuxClick={(event) => event.button === 1 && void closeWorkspaceById(group.id)}
      >
        <span className="workspace-tab__icon">
          <IconSplit />
        </span>
        <span className="workspace-tab__label">{label}</span>
        <span
          className="workspace-tab__close"
          aria-hidden="true"
          onClick={(event) => {
            event.stopPropagation();
            void closeWorkspaceById(group.id);
          }}
        >
          ×
        </span>
      </button>
      <button type="button" className="workspace-tab__close-sr" aria-label={`Close workspace ${label}`} onClick={() => void closeWorkspaceById(group.id)} />
    </div>
  );
}

function DetachZone() {
  const shown = useAppStore((s) => s.draggingPaneId !== null && containsLeaf(s.workspaceLayout, s.draggingPaneId));
  const [over, setOver] = useState(false);
  const zone = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = zone.current;
    if (!el) return;
    const accept = (event: DragEvent) => {
      const dragged = stripDragged(event.dataTransfer);
      if (!dragged || !containsLeaf(store().workspaceLayout, dragged)) return;
      event.preventDefault();
      event.stopPropagation();
      setOver(true);
    };
    const leave = (event: DragEvent) => leftElement(el, event) && setOver(false);
    const drop = (event: DragEvent) => {
      event.preventDefault();
      event.stopPropagation();
      setOver(false);
      const dragged = stripDragged(event.dataTransfer);
      if (!dragged || !containsLeaf(store().workspaceLayout, dragged)) return;
      detachPaneFromWorkspace(dragged);
      markPaneDropHandled();
      store().setDraggingPaneId(null);
    };
    return listenForDrops(el, { dragenter: accept, dragover: accept, dragleave: leave, drop });
  }, [shown]);
  if (!shown) return null;
  return (
    <div
      ref={zone}
      className={`workspace-tabs__detach-drop${over ? ' is-active' : ''}`}
      aria-label="Detach from workspace"
      title="Drag a pane here to remove it from the workspace split"
    >
      Detach
    </div>
  );
}

interface ContextMenuProps {
  menu: NonNullable<Menu>;
  onClose: () => void;
  onRename: () => void;
  onSave: (paneId?: string) => void;
  onUpdate: () => void;
}

function ContextMenu({ menu, onClose, onRename, onSave, onUpdate }: ContextMenuProps) {
  const element = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const press = (event: MouseEvent) => {
      if (!element.current?.contains(event.target as Node)) onClose();
    };
    const key = (event: KeyboardEvent) => event.key === 'Escape' && onClose();
    document.addEventListener('mousedown', press);
    document.addEventListener('keydown', key);
    return () => {
      document.removeEventListener('mousedown', press);
      document.removeEventListener('keydown', key);
    };
  }, [onClose]);
  const x = Math.min(menu.x, window.innerWidth - 200);
  const y = Math.min(menu.y, window.innerHeight - 88);
  const item = (label: string, act: () => void, danger = false) => (
    <button
      type="button"
      role="menuitem"
      className={`workspace-tab-context-menu__item${danger ? ' workspace-tab-context-menu__item--danger' : ''}`}
      onClick={() => {
        onClose();
        act();
      }}
    >
      {label}
    </button>
  );
  return (
    <div ref={element} className="workspace-tab-context-menu" role="menu" aria-label={menu.kind === 'workspace' ? 'Workspace tab menu' : 'Pane tab menu'} style={{ left: x, top: y }}>
      {item('Rename…', onRename)}
      {menu.kind === 'workspace' ? (
        <>
          {item('Save all tabs as workspace…', () => onSave())}
          {item('Update workspace…', onUpdate)}
        </>
      ) : (
        item('Save this tab as workspace…', () => onSave(menu.paneId))
      )}
      <div className="workspace-tab-context-menu__divider" role="separator" />
      {item('Close all tabs', () => void closeAllTabs(), true)}
    </div>
  );
}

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
      <div ref={strip} className="workspace-tabs__scroll" role="tablist" aria-label="Sessions" onKeyDown={onStripKey}>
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
        className={`workspace-tabs__new workspace-tabs__collab${props.collabPanelVisible ? ' is-active' : ''}`}
        aria-label="Toggle collaboration"
        title="Toggle collaboration"
        onClick={props.onToggleCollabPanel}
      >
        ⇄
      </button>
      {Bell && <Bell />}
      {menu && (
        <ContextMenu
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
