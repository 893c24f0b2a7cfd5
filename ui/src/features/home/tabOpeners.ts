import { appAlert } from '../../lib/appDialogs';
import { MAX_TABS, resourceTabCount } from '../../model/paneRecords';
import { useAppStore } from '../../store/useAppStore';
import { PLUGIN_MARKETPLACE_URL, readBrowserDefaultUrl } from '../browser';
import { applyHostToPane } from '../workspace';
import { MAX_SESSIONS_MESSAGE } from '../workspace';
import { addTab } from '../workspace';

// The ways the home screen, the new-tab picker and the root open one new tab.

export function canOpenTab(s = useAppStore.getState()): boolean {
  return resourceTabCount(s.tabOrder, s.panes) < MAX_TABS;
}

/** A new tab with a terminal on the host, connected; nothing at the tab limit. */
export function openHostInNewTab(hostId: string): boolean {
  const paneId = addTab();
  if (!paneId) return false;
  useAppStore.getState().setPane(paneId, { hostId, kind: 'terminal', sessionId: null, status: 'idle' });
  void applyHostToPane(paneId, hostId);
  return true;
}

/** The picker's host choice: at the tab limit it says so and opens nothing. */
export function createHostTab(hostId: string): boolean {
  if (openHostInNewTab(hostId)) return true;
  void appAlert(MAX_SESSIONS_MESSAGE);
  return false;
}

/** A new focused browser tab at the address; null at the tab limit. */
function openBrowserPane(browserUrl: string, sessionTitle: string): string | null {
  const paneId = addTab();
  if (!paneId) return null;
  const { setPane, setFocusedPane } = useAppStore.getState();
  setPane(paneId, { kind: 'browser', hostId: null, browserUrl, sessionId: null, status: 'idle', errorMsg: undefined, sessionTitle });
  setFocusedPane(paneId);
  return paneId;
}

/** A browser tab at the default address, focused; at the tab limit it says so. */
export function createBrowserTab(): boolean {
  if (openBrowserPane(readBrowserDefaultUrl(), 'Browser')) return true;
  void appAlert(MAX_SESSIONS_MESSAGE);
  return false;
}

/** A browser tab on the plugin marketplace page, focused; nothing at the tab limit. */
export function openMarketplaceTab(): void {
  openBrowserPane(PLUGIN_MARKETPLACE_URL, 'Marketplace');
}

/** The assistant's page: a new focused browser tab at the address; nothing at the tab limit. */
export function openBrowserTab(url: string): void {
  openBrowserPane(url, 'Browser');
}

/** Focuses the Settings tab, or opens one; at the tab limit nothing happens (the limit never counts Settings, though). */
export function openSettingsTab(): void {
  const { tabOrder, panes, setPane, setFocusedPane } = useAppStore.getState();
  const existing = tabOrder.find((id) => panes[id]?.kind === 'settings');
  if (existing) {
    setFocusedPane(existing);
    return;
  }
  const paneId = addTab();
  if (!paneId) return;
  setPane(paneId, { kind: 'settings', hostId: null, sessionId: null, status: 'idle', errorMsg: undefined, sessionTitle: 'Settings' });
  setFocusedPane(paneId);
}
