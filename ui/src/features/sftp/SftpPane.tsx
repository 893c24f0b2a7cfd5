import type { PaneBodyProps } from '../../types/regions';
import { SftpPanel } from './SftpPanel';

/** The body of a file-browser pane; the frame mounts it once the pane's session is connected. */
export default function SftpPane({ paneId, sessionId }: PaneBodyProps) {
  if (!sessionId) return null;
  return <SftpPanel paneId={paneId} sessionId={sessionId} />;
}
