// What panes publish for a shared session, and what comes back for them: the file browser's
// folder and the browser pane's address go out, a shared address comes back. The collaboration
// feature takes and delivers them; the panes know nothing of it.
import type { Unsubscribe } from '../types/api';

export interface MirroredListing {
  path: string;
  files: { name: string; type: string; size: number }[];
}

export interface PaneMirrorSink {
  sftpListed(paneId: string, listing: MirroredListing): void;
  browserSettled(paneId: string, url: string): void;
}

let sink: PaneMirrorSink | null = null;
const browserFollowers = new Map<string, Set<(url: string) => void>>();

export function setPaneMirrorSink(next: PaneMirrorSink | null): void {
  sink = next;
}

export function publishSftpListing(paneId: string, listing: MirroredListing): void {
  sink?.sftpListed(paneId, listing);
}

export function publishBrowserUrl(paneId: string, url: string): void {
  sink?.browserSettled(paneId, url);
}

/** The browser pane hears of an address that someone in its shared session moved it to. */
export function followSharedBrowserUrl(paneId: string, callback: (url: string) => void): Unsubscribe {
  let set = browserFollowers.get(paneId);
  if (!set) browserFollowers.set(paneId, (set = new Set()));
  set.add(callback);
  return () => {
    set.delete(callback);
    if (set.size === 0) browserFollowers.delete(paneId);
  };
}

export function deliverSharedBrowserUrl(paneId: string, url: string): void {
  for (const callback of [...(browserFollowers.get(paneId) ?? [])]) callback(url);
}
