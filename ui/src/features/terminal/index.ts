// The feature's face: what other features and the composition root may use of it.
export const terminalPaneBody = () => import('./TerminalPane');
export const terminalSettingsSection = () => import('./TerminalSection').then((m) => ({ default: m.TerminalSection }));
export { TerminalView } from './terminalView';
