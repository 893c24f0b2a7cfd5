// The feature's face: what other features and the composition root may use of it.
export { readSavedWorkspaces, removeSavedWorkspace, updateSavedWorkspace, type SavedWorkspaceItem } from './savedWorkspacesStorage';
export { useSavedWorkspaces } from './useSavedWorkspaces';
export { STORAGE_WRITE_FAILED_MESSAGE, useWorkspaceTabBarSavedWorkspaces } from './useWorkspaceTabBarSavedWorkspaces';
export { detailsHostEntries, editedSlot } from './workspaceDetails';
export { createWorkspaceTab, loadSavedWorkspace } from './workspaceLoading';
export { paneCountLabel, removePaneFromWorkspaceSnapshot, type SerializedPaneSlot, type WorkspaceSnapshot } from './workspaceSnapshot';
