import { useEffect, useRef, type MouseEvent as ReactMouseEvent } from 'react';
import { listenForDrops } from '../../lib/dropListeners';
import { useAppStore } from '../../store/useAppStore';
import { markPaneDropHandled } from './paneDragData';
import { containsLeaf, leafOrder } from '../../model/splitLayout';
import { closeWorkspaceById } from './tabBarActions';
import { usePaneDraggable } from './usePaneDraggable';
import { IconSplit } from './WorkspaceChromeIcons';
import type { WorkspaceGroup } from '../../model/workspaceGroups';
import { movePaneByDrag } from './workspaceCommands';
import { stripDragged } from './tabStripDrag';

const store = useAppStore.getState;

/** A workspace tab: the panes of one split under one title. */
export function GroupTab({ group, onMenu }: { group: WorkspaceGroup; onMenu: (event: ReactMouseEvent) => void }) {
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
