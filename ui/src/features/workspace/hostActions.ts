import { markAccountDirty } from '../../lib/accountDirty';
import { appAlert, appConfirm } from '../../lib/appDialogs';
import { useAppStore } from '../../store/useAppStore';
import type { Credentials, Host } from '../../types/records';
import { mergeLocalhostIntoHosts, withLocalUsername } from './localHost';
import { connectPaneToHost, disconnectPaneSession } from '../../services/paneConnection';
import { errorText } from '../../lib/errorText';

// Why the host list could not be read at start-up. While it is set, nothing writes the list:
// a save would replace the user's file (hosts and all) with what this window happens to hold.
let hostsLoadError: string | null = null;

export function hostListLoadError(): string | null {
  return hostsLoadError;
}

export function hostsUnsavableMessage(reason: string): string {
  return `The host list could not be read (${reason}), so it is not saved over. Fix or move hosts.json and restart.`;
}

// The start-up read of the list, with the write of the built-in host it may bring. An edit waits
// for it: made before, it would build on the still empty list and write that over the file, and
// the read would then put the old list back on screen.
let hostsLoaded: Promise<void> = Promise.resolve();

/** Reads the host list, merges the built-in host, fills its user name, and writes back what changed. */
export function loadHosts(): Promise<void> {
  const loading = hostsLoaded.then(readHosts);
  hostsLoaded = loading.catch(() => undefined);
  return loading;
}

async function readHosts(): Promise<void> {
  const { setHosts } = useAppStore.getState();
  let stored: Host[];
  try {
    const loaded: unknown = await window.api.hosts.load();
    if (!Array.isArray(loaded)) throw new Error('hosts.json does not hold a list');
    stored = loaded as Host[];
    hostsLoadError = null;
  } catch (error) {
    hostsLoadError = errorText(error);
    // The built-in host still works; nothing is written.
    setHosts(mergeLocalhostIntoHosts([]).hosts);
    await fillLocalUsername(false);
    return;
  }
  const merged = mergeLocalhostIntoHosts(stored);
  setHosts(merged.hosts);
  await fillLocalUsername(merged.changed);
}

async function fillLocalUsername(changed: boolean): Promise<void> {
  const { setHosts } = useAppStore.getState();
  const username = await window.api.util.localUsername().catch(() => '');
  const filled = withLocalUsername(useAppStore.getState().hosts, username ?? '');
  if (filled) setHosts(filled);
  if ((filled || changed) && hostsLoadError === null) await window.api.hosts.save(useAppStore.getState().hosts);
}

/** Stores the credentials and the host; a message instead when the list must not be written. */
export async function saveHost(host: Host, credentials: Credentials, editingHost: Host | null): Promise<string | null> {
  await hostsLoaded;
  if (hostsLoadError !== null) return hostsUnsavableMessage(hostsLoadError);
  await window.api.creds.set(host.id, credentials);
  const { hosts, setHosts } = useAppStore.getState();
  const list = editingHost && hosts.some((h) => h.id === host.id) ? hosts.map((h) => (h.id === host.id ? host : h)) : [...hosts, host];
  setHosts(list);
  try {
    await window.api.hosts.save(list);
  } catch (error) {
    return errorText(error);
  }
  markAccountDirty();
  return null;
}

/** Closes every session of the host's panes, one after the other. */
export async function disconnectPanesForHost(hostId: string): Promise<void> {
  const ids = Object.keys(useAppStore.getState().panes);
  for (const paneId of ids) {
    const pane = useAppStore.getState().panes[paneId];
    if (pane?.hostId === hostId && pane.sessionId) await disconnectPaneSession(paneId, pane, useAppStore.getState().setPane);
  }
}

/** After a confirmation: closes the host's sessions, removes it and its stored credentials. */
export async function deleteHost(hostId: string): Promise<void> {
  await hostsLoaded;
  if (hostsLoadError !== null) {
    await appAlert(hostsUnsavableMessage(hostsLoadError));
    return;
  }
  const confirmed = await appConfirm('Delete this host?', { danger: true, okLabel: 'Delete' });
  if (!confirmed) return;
  await disconnectPanesForHost(hostId);
  const list = useAppStore.getState().hosts.filter((host) => host.id !== hostId);
  useAppStore.getState().setHosts(list);
  await window.api.hosts.save(list);
  // No password of a deleted host stays behind in the secret store.
  await window.api.creds.set(hostId, {});
  markAccountDirty();
}

/** Points the pane at the host and connects it, closing the session it had. */
export async function applyHostToPane(paneId: string, hostId: string): Promise<void> {
  const store = useAppStore.getState;
  let pane = store().panes[paneId];
  if (!pane) return;
  if (pane.hostId === hostId && pane.status === 'connected' && pane.sessionId) return;
  if (pane.sessionId) await disconnectPaneSession(paneId, pane, store().setPane);
  store().setPane(paneId, { hostId });
  const host = store().hosts.find((h) => h.id === hostId);
  pane = store().panes[paneId];
  if (!host || !pane) return;
  await connectPaneToHost(paneId, pane, host, store().setPane);
}
