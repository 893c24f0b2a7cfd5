import type { ComponentType } from 'react';
import type { WorkspaceSplitLayout } from '../features/workspace/splitLayout';
import type { Host } from '../types/records';

export interface WorkspaceTabBarProps {
  onRequestNewTab: () => void;
  aiPanelVisible: boolean;
  onToggleAiPanel: () => void;
  collabPanelVisible: boolean;
  onToggleCollabPanel: () => void;
  sidebarVisible: boolean;
  onToggleSidebar: () => void;
}

export interface EmptyWorkspaceProps {
  onRequestNewTab: () => void;
}

export interface HostModalProps {
  isOpen: boolean;
  editingHost: Host | null;
  onClose: () => void;
}

export interface NewTabPickerProps {
  hosts: Host[];
  onClose: () => void;
}

/**
 * The window's regions whose components come from their own features. The root component and
 * the sidebar mount each one that is present here, with the props above; an absent region leaves
 * its place in the layout empty.
 */
export interface Regions {
  PluginActionPanel: ComponentType | null;
  PluginQuickToggle: ComponentType | null;
  PluginSidebarWidgets: ComponentType | null;
  WorkspaceTabBar: ComponentType<WorkspaceTabBarProps> | null;
  WorkspaceSplit: ComponentType<{ tree: WorkspaceSplitLayout }> | null;
  PaneChrome: ComponentType<{ paneId: string }> | null;
  EmptyWorkspace: ComponentType<EmptyWorkspaceProps> | null;
  AIChatPanel: ComponentType | null;
  CollabPanel: ComponentType | null;
  HostModal: ComponentType<HostModalProps> | null;
  NewTabPicker: ComponentType<NewTabPickerProps> | null;
}

export const regions: Regions = {
  PluginActionPanel: null,
  PluginQuickToggle: null,
  PluginSidebarWidgets: null,
  WorkspaceTabBar: null,
  WorkspaceSplit: null,
  PaneChrome: null,
  EmptyWorkspace: null,
  AIChatPanel: null,
  CollabPanel: null,
  HostModal: null,
  NewTabPicker: null,
};
