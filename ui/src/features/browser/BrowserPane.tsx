import type { PaneBodyProps } from '../../types/regions';
import { BrowserPanel } from './BrowserPanel';

/** The body of a browser pane. */
export default function BrowserPane({ paneId }: PaneBodyProps) {
  return <BrowserPanel paneId={paneId} />;
}
