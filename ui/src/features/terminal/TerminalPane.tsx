import type { PaneBodyProps } from '../../types/regions';
import { connectPaneToHost, disconnectPaneSession } from '../../services/paneConnection';
import { TerminalPanel } from './TerminalPanel';

// The pane connection is the workspace's; the panel's reconnect loop goes through it as well.
const paneConnection = { connectPaneToHost, disconnectPaneSession };

/** The body of a terminal pane. */
export default function TerminalPane({ paneId }: PaneBodyProps) {
  return <TerminalPanel paneId={paneId} connection={paneConnection} />;
}
