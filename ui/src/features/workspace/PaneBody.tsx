import { Suspense } from 'react';
import { useAppRegistry } from '../../components/appRegistry';
import type { PaneBodyProps } from '../../types/regions';
import { paneKind } from '../../model/paneKinds';
import { type PaneKind } from '../../types/records';

/** The panel of the pane's kind, loaded on first use; `fallback` where the kind has no panel yet. */
export function PaneBody({ kind, fallback, ...props }: PaneBodyProps & { kind: PaneKind; fallback: React.ReactNode }) {
  const Body = useAppRegistry().paneBodies[kind];
  if (!Body) return <>{fallback}</>;
  return (
    <Suspense fallback={<div className="pane-chrome__placeholder">{paneKind(kind).loadingText}</div>}>
      <Body {...props} />
    </Suspense>
  );
}
