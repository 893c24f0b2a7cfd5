// The feature's face: what other features and the composition root may use of it.
export { PluginActionPanel } from './PluginActionPanel';
export { PluginQuickToggle } from './PluginQuickToggle';
export { PluginSidebarWidgets } from './PluginSidebarWidgets';
export { usePluginsSetup } from './usePluginsSetup';

export const pluginsSettingsSection = () => import('./PluginsSection');
