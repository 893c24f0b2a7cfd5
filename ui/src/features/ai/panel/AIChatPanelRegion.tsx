import { lazy, Suspense } from 'react';

// The panel and its markdown load when the panel first opens.
const Panel = lazy(() => import('./AIChatPanel').then((module) => ({ default: module.AIChatPanel })));

export function AIChatPanelRegion() {
  return (
    <Suspense fallback={null}>
      <Panel />
    </Suspense>
  );
}
