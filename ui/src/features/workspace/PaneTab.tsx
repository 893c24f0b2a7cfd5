import { memo, useEffect, useRef, type MouseEvent as ReactMouseEvent } from 'react';
import { listenForDrops } from '../../lib/dropListeners';
import { paneDisplayTitle } from '../../model/paneDisplayTitle';
import { HOME_PANE_ID } from '../../model/paneRecords';
import { useAppStore } from '../../store/useAppStore';
import { leftElement, markPaneDropHandled } from './paneDragData';
import { closePaneById } from './tabBarActions';
import { dropSide } from './tabStripRules';
import { usePaneDraggable } from './usePaneDraggable';
import { KindIcon } from './WorkspaceChromeIcons';
import { placeTab, stripDragged, type Hint } from './tabStripDrag';
import { RenameField } from './TabRenameField';

const store = useAppStore.getState;

interface PaneTabProps {
  paneId: string;
  hint: Hint;
  setHint: (hint: Hint) => void;
  renaming: boolean;
  onMenu: (paneId: string, event: ReactMouseEvent) => void;
  onRenameDone: () => void;
}

/**
 * Home keeps its place: a tab dragged over it is refused there, where the strip would otherwise
 * take it to one of its ends. Not cancelling the drag-over is what refuses the drop.
 */
function refuseStripDrops(el: HTMLElement): () => void {
  const refuse = (event: DragEvent) => {
    if (!stripDragged(event.dataTransfer)) return;
    event.stopPropagation();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'none';
  };
  const drop = (event: DragEvent) => {
    if (!stripDragged(event.dataTransfer)) return;
    event.preventDefault();
    event.stopPropagation();
    markPaneDropHandled();
  };
  return listenForDrops(el, { dragenter: refuse, dragover: refuse, drop });
}

export const PaneTab = memo(function PaneTab({ paneId, hint, setHint, renaming, onMenu, onRenameDone }: PaneTabProps) {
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
    if (!el) return;
    if (home) return refuseStripDrops(el);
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
