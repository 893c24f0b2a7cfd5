// The feature's face: what other features and the composition root may use of it.
export const authGate = () => import('./AuthGate').then((module) => module.default);
export const accountSync = () => import('./accountSync');
export const accountSettingsSection = () => import('./AccountSection');
export { GateLoadingScreen } from './GateScreen';
