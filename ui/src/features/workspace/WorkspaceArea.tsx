import { useAppRegistry } from '../../components/appRegistry';
import { PanePortals } from './PanePortals';
import { PaneSlot } from './PaneSlot';
import { containsLeaf, leafCount, type WorkspaceSplitLayout } from '../../model/splitLayout';
import { WorkspaceSplit } from './WorkspaceSplit';

interface PaneStackProps {
  paneIds: readonly string[];
  activePaneId: string | null;
}

/** Every pane stays mounted; only the active one shows, so terminals and editors keep their state. */
function PaneStack({ paneIds, activePaneId }: PaneStackProps) {
  return (
    <div className="workspace-single-stack">
      {paneIds.map((paneId) => {
        const active = paneId === activePaneId;
        return (
          <div
            key={paneId}
            className={`workspace-single-stack__pane${active ? ' is-active' : ''}`}
            aria-hidden={active ? undefined : true}
          >
            <PaneSlot paneId={paneId} />
          </div>
        );
      })}
    </div>
  );
}

export interface WorkspaceAreaProps {
  tabOrder: readonly string[];
  layout: WorkspaceSplitLayout | null;
  effectiveFocus: string | null;
  onRequestNewTab: () => void;
}

/** The workspace: the empty state, a split with the other tabs stacked behind it, or the tab stack. */
export function WorkspaceArea({ tabOrder, layout, effectiveFocus, onRequestNewTab }: WorkspaceAreaProps) {
  const { EmptyWorkspace } = useAppRegistry().regions;
  if (tabOrder.length === 0) return EmptyWorkspace ? <EmptyWorkspace onRequestNewTab={onRequestNewTab} /> : null;
  const split = layout && leafCount(layout) >= 2 ? layout : null;
  const focusInTree = split !== null && effectiveFocus !== null && containsLeaf(split, effectiveFocus);
  const stacked = split ? tabOrder.filter((id) => !containsLeaf(split, id)) : tabOrder;
  return (
    <>
      <PanePortals paneIds={tabOrder} />
      {split ? (
        <>
          <div className={`workspace-layer${focusInTree ? ' is-active' : ''}`}>
            <WorkspaceSplit tree={split} />
          </div>
          <div className={`workspace-layer${focusInTree ? '' : ' is-active'}`}>
            <PaneStack paneIds={stacked} activePaneId={effectiveFocus} />
          </div>
        </>
      ) : (
        <PaneStack paneIds={stacked} activePaneId={effectiveFocus} />
      )}
    </>
  );
}
