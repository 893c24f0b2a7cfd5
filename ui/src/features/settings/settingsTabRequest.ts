/** The tabs that a request may name. */
export type SettingsTab = 'account' | 'general' | 'terminal' | 'ai' | 'agent' | 'plugins';

export const SETTINGS_TAB_EVENT = 'vantrel:settings-tab';

// One pending request for the page: a request made while no settings panel is mounted waits
// here for the next panel that mounts.
let pendingTab: SettingsTab | null = null;

/** Asks the settings panel to show `tab`: a mounted panel switches at once, a later one starts there. */
export function requestSettingsTab(tab: SettingsTab): void {
  pendingTab = tab;
  window.dispatchEvent(new CustomEvent<SettingsTab>(SETTINGS_TAB_EVENT, { detail: tab }));
}

/** The pending tab, left in place. */
export function peekPendingSettingsTab(): SettingsTab | null {
  return pendingTab;
}

/** The pending tab, taken: a second call answers null until the next request. */
export function consumePendingSettingsTab(): SettingsTab | null {
  const tab = pendingTab;
  pendingTab = null;
  return tab;
}

export function onSettingsTabRequest(handler: (tab: SettingsTab) => void): () => void {
  const listener = (event: Event) => handler((event as CustomEvent<SettingsTab>).detail);
  window.addEventListener(SETTINGS_TAB_EVENT, listener);
  return () => window.removeEventListener(SETTINGS_TAB_EVENT, listener);
}
