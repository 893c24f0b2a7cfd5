import { useShallow } from 'zustand/react/shallow';
import { useAppStore } from '../../store/useAppStore';
import { CollabPanel } from './CollabPanel';
import { paneShareDescriptor, sharesThisComputer, workspaceShareDescriptor } from './shareDescriptors';
import { useCollabStore } from './useCollabStore';

/** The panel with what the workspace offers to share now. */
export function CollabPanelRegion() {
  const source = useAppStore(
    useShallow((s) => ({ hosts: s.hosts, panes: s.panes, focusedPaneId: s.focusedPaneId, workspaceLayout: s.workspaceLayout })),
  );
  const layout = useCollabStore((s) => (s.session?.role === 'host' ? s.layout : null));
  return (
    <CollabPanel
      paneShare={paneShareDescriptor(source)}
      workspaceShare={workspaceShareDescriptor(source)}
      sharesThisComputer={sharesThisComputer(layout, source.panes)}
    />
  );
}
