import type { Host } from '../types/records';
import { LOCALHOST_HOST_ID } from './localHost';
import { paneKind } from './paneKinds';
import { editorPaneTitle, type PaneRuntime } from './paneRecords';

/** The title a pane shows in its header and its tab. */
export function paneDisplayTitle(pane: PaneRuntime | undefined, host: Host | undefined): string {
  const own = pane?.sessionTitle?.trim() || pane?.shellTitle?.trim();
  if (own) return own;
  const byKind = pane ? paneKind(pane.kind).title : 'host';
  if (byKind === 'file') return editorPaneTitle(pane?.editorPath, pane?.editorTabs);
  if (byKind !== 'host') return byKind;
  if (host) return host.name.trim() || host.hostname;
  if (pane?.hostId === LOCALHOST_HOST_ID) return 'Localhost';
  return 'New session';
}

/** The line under the title: the session kind and the user at the host. */
export function paneHostLine(pane: PaneRuntime | undefined, host: Host | undefined): string {
  const word = pane ? paneKind(pane.kind).hostLine : 'ssh';
  if (!word) return '';
  if (!host) return 'No host';
  return `${word} · ${host.username}@${host.hostname}`;
}
