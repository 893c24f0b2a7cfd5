import { LOCALHOST_HOST_ID } from '../store/localHost';
import { editorPaneTitle, type PaneRuntime } from '../store/paneRecords';
import type { Host } from '../types/records';

const KIND_TITLES: Partial<Record<PaneRuntime['kind'], string>> = { home: 'Home', settings: 'Settings', browser: 'Browser' };

/** The title a pane shows in its header and its tab. */
export function paneDisplayTitle(pane: PaneRuntime | undefined, host: Host | undefined): string {
  const own = pane?.sessionTitle?.trim() || pane?.shellTitle?.trim();
  if (own) return own;
  if (pane) {
    const byKind = KIND_TITLES[pane.kind];
    if (byKind) return byKind;
    if (pane.kind === 'editor') return editorPaneTitle(pane.editorPath, pane.editorTabs);
  }
  if (host) return host.name.trim() || host.hostname;
  if (pane?.hostId === LOCALHOST_HOST_ID) return 'Localhost';
  return 'New session';
}

/** The line under the title: the session kind and the user at the host. */
export function paneHostLine(pane: PaneRuntime | undefined, host: Host | undefined): string {
  if (pane?.kind === 'settings' || pane?.kind === 'browser') return '';
  if (!host) return 'No host';
  return `${pane?.kind === 'sftp' ? 'sftp' : 'ssh'} · ${host.username}@${host.hostname}`;
}
