// One DOM container per pane id, made once. A pane's content is rendered into its container by
// a portal that never moves in the React tree; layout changes only move the container between
// slots, so the content (a terminal's screen, an editor's unsaved text) is never remounted.
const containers = new Map<string, HTMLDivElement>();

export function paneContainer(paneId: string): HTMLDivElement {
  let container = containers.get(paneId);
  if (!container) {
    container = document.createElement('div');
    container.className = 'workspace-pane-host';
    container.dataset.paneHost = paneId;
    containers.set(paneId, container);
  }
  return container;
}

/** Forgets the containers of panes that are gone. */
export function releasePaneContainers(liveIds: ReadonlySet<string>): void {
  for (const [paneId, container] of containers) {
    if (liveIds.has(paneId)) continue;
    container.remove();
    containers.delete(paneId);
  }
}
