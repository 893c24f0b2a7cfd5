import type { ComponentType } from 'react';
import type { PaneKind } from '../store/paneRecords';
import type { Host } from '../types/records';
import type { SavedWorkspaceItem } from '../features/savedWorkspaces/savedWorkspacesStorage';
import { EmptyWorkspaceRegion } from '../features/home/HomeScreens';
import { NewTabPicker } from '../features/home/NewTabPicker';
import { NotificationsBell } from '../features/updates/NotificationsBell';
import { UpdateCheckCard } from '../features/updates/UpdateCheckCard';
import { PluginActionPanel } from '../features/plugins/PluginActionPanel';
import { PluginQuickToggle } from '../features/plugins/PluginQuickToggle';
import { PluginSidebarWidgets } from '../features/plugins/PluginSidebarWidgets';

export interface EmptyWorkspaceProps {
  onRequestNewTab: () => void;
}

export interface NewTabPickerProps {
  hosts: Host[];
  savedWorkspaces: SavedWorkspaceItem[];
  onCreateHostTab: (hostId: string) => void;
  onCreateBrowserTab: () => void;
  onCreateWorkspaceTab: (item: SavedWorkspaceItem) => void;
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

export const regions: Regions = {
  PluginActionPanel: PluginActionPanel,
  PluginQuickToggle: PluginQuickToggle,
  PluginSidebarWidgets: PluginSidebarWidgets,
  EmptyWorkspace: EmptyWorkspaceRegion,
  AIChatPanel: null,
  CollabPanel: null,
  NewTabPicker: NewTabPicker,
  NotificationsBell: NotificationsBell,
};

/** What a pane's body gets from its frame. */
export interface PaneBodyProps {
  paneId: string;
  sessionId: string | null;
  isConnected: boolean;
  isPaneFocused: boolean;
}

/** Loads a pane body's component as its own code chunk. */
export type PaneBodyLoader = () => Promise<{ default: ComponentType<PaneBodyProps> }>;

/**
 * The body of a pane by its kind: each feature puts its panel here (for example
 * `terminal: () => import('../features/terminal/TerminalPane')`). A kind without an entry shows
 * the frame's own state text instead.
 */
export const paneBodies: Partial<Record<PaneKind, PaneBodyLoader>> = {
  terminal: () => import('../features/terminal/TerminalPane'),
  browser: () => import('../features/browser/BrowserPane'),
  home: () => import('../features/home/HomeTab'),
  sftp: () => import('../features/sftp/SftpPane'),
  editor: () => import('../features/editor/EditorPanel'),
  settings: () => import('../features/settings/SettingsPane'),
};

/** Loads the body of one settings tab as its own code chunk. */
export type SettingsSectionLoader = () => Promise<{ default: ComponentType }>;

/**
 * Bodies of the settings tabs that other features provide; the settings feature holds its own
 * General, Keychain and Logs tabs. A tab without an entry keeps its place in the panel.
 */
export const settingsSections: Partial<Record<'account' | 'terminal' | 'ai' | 'agent' | 'plugins', SettingsSectionLoader>> = {
  terminal: () => import('../features/terminal/TerminalSection').then((m) => ({ default: m.TerminalSection })),
  plugins: () => import('../features/plugins/PluginsSection'),
};

/** The General tab's "Software Updates" card, from the update flow; none leaves the section out. */
export const settingsUpdateCard: { Card: ComponentType | null } = { Card: UpdateCheckCard };
