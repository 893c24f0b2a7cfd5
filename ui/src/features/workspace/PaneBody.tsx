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

const loaded = new Map<PaneKind, LazyExoticComponent<ComponentType<PaneBodyProps>>>();

function bodyFor(kind: PaneKind): LazyExoticComponent<ComponentType<PaneBodyProps>> | null {
  const loader = paneBodies[kind];
  if (!loader) return null;
  let component = loaded.get(kind);
  if (!component) {
    component = lazy(loader);
    loaded.set(kind, component);
  }
  return component;
}

/** The panel of the pane's kind, loaded on first use; `fallback` where the kind has no panel yet. */
export function PaneBody({ kind, fallback, ...props }: PaneBodyProps & { kind: PaneKind; fallback: React.ReactNode }) {
  const Body = bodyFor(kind);
  if (!Body) return <>{fallback}</>;
  return (
    <Suspense fallback={<div className="pane-chrome__placeholder">{LOADING_TEXT[kind]}</div>}>
      <Body {...props} />
    </Suspense>
  );
}
