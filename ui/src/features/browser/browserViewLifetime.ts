import { useAppStore } from '../../store/useAppStore';
import type { PaneRuntime } from '../../model/paneRecords';
import { browserView, browserViewLabel } from './browserViewCommands';

/** Panes whose child web view must go: the pane is gone or is no longer a browser pane. */
export function panesLosingTheirView(paneIds: Iterable<string>, panes: Readonly<Record<string, PaneRuntime>>): string[] {
  return [...paneIds].filter((paneId) => panes[paneId]?.kind !== 'browser');
}

const kept = new Set<string>();
let watching = false;

/**
 * A child web view outlives the panel's mounts (tab switches, layout changes) and is closed
 * only when its pane goes or changes kind.
 */
export function keepBrowserViewWhilePaneLives(paneId: string): void {
  kept.add(paneId);
  if (watching) return;
  watching = true;
  useAppStore.subscribe((state) => {
    for (const gone of panesLosingTheirView(kept, state.panes)) {
      kept.delete(gone);
      browserView.close(browserViewLabel(gone));
    }
  });
}
