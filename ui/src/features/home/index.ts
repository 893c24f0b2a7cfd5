// The feature's face: what other features and the composition root may use of it.
export { EmptyWorkspaceRegion } from './HomeScreens';
export { NewTabPicker } from './NewTabPicker';
export { canOpenTab, createBrowserTab, createHostTab, openBrowserTab, openHostInNewTab, openMarketplaceTab, openSettingsTab } from './tabOpeners';

export const homePaneBody = () => import('./HomeTab');
