import type { ComponentType } from 'react';
import type { Host, PaneKind } from './records';

// The contract between the composition root and the features: what the window's regions, pane
// bodies and settings sections receive. The root fills an AppRegistry; the features read it.

export interface EmptyWorkspaceProps {
  onRequestNewTab: () => void;
}

/** What the new-tab picker lists of a saved workspace. */
export interface SavedWorkspaceSummary {
  id: string;
  name: string;
  savedAt: string;
}

export interface NewTabPickerProps {
  hosts: Host[];
  savedWorkspaces: SavedWorkspaceSummary[];
  onCreateHostTab: (hostId: string) => void;
  onCreateBrowserTab: () => void;
  onCreateWorkspaceTab: (item: SavedWorkspaceSummary) => void;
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
  EmptyWorkspace: ComponentType<EmptyWorkspaceProps> | null;
  AIChatPanel: ComponentType | null;
  CollabPanel: ComponentType | null;
  NewTabPicker: ComponentType<NewTabPickerProps> | null;
  /** At the right end of the tab bar. */
  NotificationsBell: ComponentType | null;
}

/** What a pane's body gets from its frame. */
export interface PaneBodyProps {
  paneId: string;
  sessionId: string | null;
  isConnected: boolean;
  isPaneFocused: boolean;
}

/** Loads a pane body's component as its own code chunk. */
export type PaneBodyLoader = () => Promise<{ default: ComponentType<PaneBodyProps> }>;

/** The settings tabs whose bodies other features provide. */
export type ProvidedSettingsSection = 'account' | 'terminal' | 'ai' | 'agent' | 'plugins';

/** Loads the body of one settings tab as its own code chunk. */
export type SettingsSectionLoader = () => Promise<{ default: ComponentType }>;

/** The parts of the editor's header that the pane frame shows for a kind with its own header. */
export interface PaneHeaderParts {
  /** In place of the title, while connected. */
  Title: ComponentType<{ paneId: string }>;
  /** Before the frame's own buttons, while connected with a file open. */
  Actions: ComponentType<{ paneId: string }>;
}

/** Everything the features read from the composition root, made once by it. */
export interface AppRegistry {
  regions: Regions;
  /** The body of a pane by its kind, loading its chunk on first use; a kind without one shows the frame's state text. */
  paneBodies: Partial<Record<PaneKind, ComponentType<PaneBodyProps>>>;
  /** The header parts of the kinds whose header is their own. */
  paneHeaders: Partial<Record<PaneKind, PaneHeaderParts>>;
  /** Bodies of the settings tabs that other features provide; a tab without one keeps its place. */
  settingsSections: Partial<Record<ProvidedSettingsSection, ComponentType>>;
  /** The General tab's "Software Updates" card; none leaves it out. */
  settingsUpdateCard: ComponentType | null;
}
