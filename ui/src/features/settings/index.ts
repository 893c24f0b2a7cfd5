// The feature's face: what other features and the composition root may use of it.
export { RefreshIcon } from './settingsIcons';
export { requestSettingsTab } from './settingsTabRequest';

export const settingsPaneBody = () => import('./SettingsPane');
