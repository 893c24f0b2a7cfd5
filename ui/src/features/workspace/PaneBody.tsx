import { lazy, Suspense, type ComponentType, type LazyExoticComponent } from 'react';
import { paneBodies, type PaneBodyProps } from '../../app/regions';
import type { PaneKind } from '../../store/paneRecords';

const LOADING_TEXT: Record<PaneKind, string> = {
  terminal: 'Loading terminal…',
  sftp: 'Loading SFTP…',
  editor: 'Loading editor…',
  settings: 'Loading settings…',
  browser: 'Loading browser…',
  home: 'Loading…',
};

// Made once: each panel's chunk loads when a pane of its kind first shows.
const bodies = Object.fromEntries(
  Object.entries(paneBodies).map(([kind, loader]) => [kind, lazy(loader)]),
) as Partial<Record<PaneKind, LazyExoticComponent<ComponentType<PaneBodyProps>>>>;

/** The panel of the pane's kind, loaded on first use; `fallback` where the kind has no panel yet. */
export function PaneBody({ kind, fallback, ...props }: PaneBodyProps & { kind: PaneKind; fallback: React.ReactNode }) {
  const Body = bodies[kind];
  if (!Body) return <>{fallback}</>;
  return (
    <Suspense fallback={<div className="pane-chrome__placeholder">{LOADING_TEXT[kind]}</div>}>
      <Body {...props} />
    </Suspense>
  );
}
