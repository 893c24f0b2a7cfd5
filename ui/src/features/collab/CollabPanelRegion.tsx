import { useShallow } from 'zustand/react/shallow';
import { useAppStore } from '../../store/useAppStore';
import { CollabPanel } from './CollabPanel';
import { paneShareDescriptor, workspaceShareDescriptor } from './shareDescriptors';

/** The panel with what the workspace offers to share now. */
export function CollabPanelRegion() {
  const source = useAppStore(
    useShallow((s) => ({ hosts: s.hosts, panes: s.panes, focusedPaneId: s.focusedPaneId, workspaceLayout: s.workspaceLayout })),
  );
  return <CollabPanel paneShare={paneShareDescriptor(source)} workspaceShare={workspaceShareDescriptor(source)} />;
}
