// The feature's face: what other features and the composition root may use of it.
export { HostModal } from './HostModal';
export { WorkspaceArea } from './WorkspaceArea';
export { WorkspaceTabBar } from './WorkspaceTabBar';
export { applyHostToPane, deleteHost, saveHost } from './hostActions';
export { closeFocusedTab, cycleFocusedTab, type CycleDirection } from './tabActions';
export { useWorkspaceSetup } from './useWorkspaceSetup';
export { MAX_SESSIONS_MESSAGE } from './workspaceActions';
export { switchPaneKind } from './paneKindSwitch';
export { addTab, toggleSplitOrientation } from './workspaceCommands';
