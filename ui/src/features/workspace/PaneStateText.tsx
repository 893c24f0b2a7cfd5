import { paneKind } from '../../model/paneKinds';
import type { PaneKind } from '../../types/records';

/** What a pane's body shows while its session opens. */
export function PaneConnecting() {
  return (
    <div className="pane-chrome__connecting" aria-live="polite">
      <span>Connecting…</span>
      <span className="pane-chrome__shimmer" />
    </div>
  );
}

/** What a pane's body shows before its session is open. */
export function PaneReady({ kind }: { kind: PaneKind }) {
  return (
    <div className="pane-chrome__placeholder">
      <span className="pane-chrome__placeholder-kind">{paneKind(kind).label}</span>
      <span className="pane-chrome__placeholder-title">Ready</span>
      <span className="pane-chrome__placeholder-hint">Pick a host — connection starts automatically for Terminal, SFTP or Editor.</span>
    </div>
  );
}

/** What a connected pane shows when its kind has no view in this build. */
export function PaneConnected({ kind }: { kind: PaneKind }) {
  return (
    <div className="pane-chrome__placeholder" role="status">
      <span className="pane-chrome__placeholder-kind">{paneKind(kind).label}</span>
      <span className="pane-chrome__placeholder-title">Connected</span>
      <span className="pane-chrome__placeholder-hint">The session is open; this pane's view is not part of this build yet.</span>
    </div>
  );
}
