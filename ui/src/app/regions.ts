import { lazy, type ComponentType } from 'react';
import type { AppRegistry, PaneBodyProps, ProvidedSettingsSection, Regions } from '../types/regions';
import type { PaneKind } from '../types/records';
import { accountSettingsSection } from '../features/account';
import { agentSettingsSection, AIChatPanelRegion, aiSettingsSection } from '../features/ai';
import { browserPaneBody } from '../features/browser';
import { EditorSaveButton, editorPaneBody, PaneEditorTabs } from '../features/editor';
import { EmptyWorkspaceRegion, homePaneBody, NewTabPicker } from '../features/home';
import { PluginActionPanel, PluginQuickToggle, pluginsSettingsSection, PluginSidebarWidgets } from '../features/plugins';
import { settingsPaneBody } from '../features/settings';
import { sftpPaneBody } from '../features/sftp';
import { terminalPaneBody, terminalSettingsSection } from '../features/terminal';
import { NotificationsBell, UpdateCheckCard } from '../features/updates';

export const regions: Regions = {
  PluginActionPanel: PluginActionPanel,
  PluginQuickToggle: PluginQuickToggle,
  PluginSidebarWidgets: PluginSidebarWidgets,
  EmptyWorkspace: EmptyWorkspaceRegion,
  AIChatPanel: AIChatPanelRegion,
  CollabPanel: null,
  NewTabPicker: NewTabPicker,
  NotificationsBell: NotificationsBell,
};

type Loader<P> = () => Promise<{ default: ComponentType<P> }>;

// Made once: each body's and section's chunk loads when it first shows.
function lazyEach<K extends string, P extends object>(loaders: Partial<Record<K, Loader<P>>>): Partial<Record<K, ComponentType<P>>> {
  const made: Partial<Record<K, ComponentType<P>>> = {};
  for (const key of Object.keys(loaders) as K[]) {
    const loader = loaders[key];
    if (loader) made[key] = lazy(loader);
  }
  return made;
}

export const appRegistry: AppRegistry = {
  regions,
  paneBodies: lazyEach<PaneKind, PaneBodyProps>({
    terminal: terminalPaneBody,
    browser: browserPaneBody,
    home: homePaneBody,
    sftp: sftpPaneBody,
    editor: editorPaneBody,
    settings: settingsPaneBody,
  }),
  paneHeaders: { editor: { Title: PaneEditorTabs, Actions: EditorSaveButton } },
  // The settings feature holds its own General, Keychain and Logs tabs.
  settingsSections: lazyEach<ProvidedSettingsSection, object>({
    account: accountSettingsSection,
    terminal: terminalSettingsSection,
    ai: aiSettingsSection,
    agent: agentSettingsSection,
    plugins: pluginsSettingsSection,
  }),
  settingsUpdateCard: UpdateCheckCard,
};
