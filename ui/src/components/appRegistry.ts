import { createContext, useContext } from 'react';
import type { AppRegistry } from '../types/regions';

const NOTHING_REGISTERED: AppRegistry = {
  regions: {
    PluginActionPanel: null,
    PluginQuickToggle: null,
    PluginSidebarWidgets: null,
    EmptyWorkspace: null,
    AIChatPanel: null,
    CollabPanel: null,
    NewTabPicker: null,
    NotificationsBell: null,
  },
  paneBodies: {},
  paneHeaders: {},
  settingsSections: {},
  settingsUpdateCard: null,
};

/** The composition root's registry; the root component provides it, features read it here. */
export const AppRegistryContext = createContext<AppRegistry>(NOTHING_REGISTERED);

export function useAppRegistry(): AppRegistry {
  return useContext(AppRegistryContext);
}
