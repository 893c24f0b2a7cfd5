// The feature's face: what other features and the composition root may use of it.
export { useAppShortcuts } from './useAppShortcuts';
