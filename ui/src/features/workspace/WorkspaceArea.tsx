import { regions } from '../../app/regions';
import { containsLeaf, leafCount, type WorkspaceSplitLayout } from './splitLayout';

interface PaneStackProps {
  paneIds: readonly string[];
  activePaneId: string | null;
}

/** Every pane stays mounted; only the active one shows, so terminals and editors keep their state. */
function PaneStack({ paneIds, activePaneId }: PaneStackProps) {
  const { PaneChrome } = regions;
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
            {PaneChrome && <PaneChrome paneId={paneId} />}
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
  const { EmptyWorkspace, WorkspaceSplit } = regions;
  if (tabOrder.length === 0) return EmptyWorkspace ? <EmptyWorkspace onRequestNewTab={onRequestNewTab} /> : null;

  if (layout && leafCount(layout) >= 2) {
    const focusInTree = effectiveFocus !== null && containsLeaf(layout, effectiveFocus);
    const orphans = tabOrder.filter((id) => !containsLeaf(layout, id));
    return (
      <>
        <div className={`workspace-layer${focusInTree ? ' is-active' : ''}`}>
          {WorkspaceSplit && <WorkspaceSplit tree={layout} />}
        </div>
        <div className={`workspace-layer${focusInTree ? '' : ' is-active'}`}>
          <PaneStack paneIds={orphans} activePaneId={effectiveFocus} />
        </div>
      </>
    );
  }
  return <PaneStack paneIds={tabOrder} activePaneId={effectiveFocus} />;
}
