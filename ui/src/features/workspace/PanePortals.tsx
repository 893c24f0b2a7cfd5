import { useEffect, useMemo } from 'react';
import { createPortal } from 'react-dom';
import { PaneChrome } from './PaneChrome';
import { paneContainer, releasePaneContainers } from './paneContainers';

/** Every tab's pane, mounted once under its id into its own container (see paneContainers). */
export function PanePortals({ paneIds }: { paneIds: readonly string[] }) {
  const live = useMemo(() => new Set(paneIds), [paneIds]);
  useEffect(() => releasePaneContainers(live), [live]);
  return <>{paneIds.map((paneId) => createPortal(<PaneChrome paneId={paneId} />, paneContainer(paneId), paneId))}</>;
}
