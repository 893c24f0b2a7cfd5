import type { SettingsTab } from './settingsTabRequest';

export type SettingsTabId = SettingsTab | 'keychain' | 'logs';

/** The tabs of the settings panel, in their order. */
export const SETTINGS_TABS: readonly { id: SettingsTabId; label: string }[] = [
  { id: 'account', label: 'Account' },
  { id: 'general', label: 'General' },
  { id: 'terminal', label: 'Terminal' },
  { id: 'ai', label: 'AI' },
  { id: 'agent', label: 'Agent' },
  { id: 'plugins', label: 'Plugins' },
  { id: 'keychain', label: 'Keychain' },
  { id: 'logs', label: 'Logs' },
];

/** The panels that carry the content column class themselves; the others' bodies bring it. */
export const CONTENT_PANELS: ReadonlySet<SettingsTabId> = new Set<SettingsTabId>(['general', 'ai', 'agent', 'plugins']);
