import type { PaneRuntime } from '../../model/paneRecords';
import type { Host } from '../../types/records';

/** Ids of hosts that some open tab is connected to. */
export function connectedHostIds(tabOrder: readonly string[], panes: Readonly<Record<string, PaneRuntime>>): string[] {
  const ids = new Set<string>();
  for (const id of tabOrder) {
    const pane = panes[id];
    if (pane?.status === 'connected' && pane.hostId) ids.add(pane.hostId);
  }
  return [...ids];
}

/** The second line under a host card. */
export function hostCardLine(host: Host): string {
  return host.authType === 'local' ? 'localhost' : host.hostname;
}

/** The tags shown above a host card: the first two. */
export function hostCardTags(host: Host): string[] {
  return (host.tags ?? []).slice(0, 2);
}
