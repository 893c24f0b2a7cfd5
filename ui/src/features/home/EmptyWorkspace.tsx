import { greetingFor } from './clock';
import { LiquidBackground } from './LiquidBackground';
import { useNow, Clock } from './HomeClock';
import { HostsSection } from './HomeHosts';
import { WorkspacesSection } from './HomeWorkspaces';
import { Dock } from './HomeDock';

export interface EmptyWorkspaceProps {
  onRequestNewTab: () => void;
  onSelectHost: (hostId: string) => void;
  onOpenSettings: () => void;
}

/** The home screen: clock, greeting, host and workspace cards and the dock over the backdrop. */
export function EmptyWorkspace({ onRequestNewTab, onSelectHost, onOpenSettings }: EmptyWorkspaceProps) {
  const now = useNow();
  return (
    <div className="os-desktop">
      <LiquidBackground />
      <Clock now={now} />
      <div className="os-desktop__content">
        <div className="os-desktop__greeting">{greetingFor(now)}</div>
        <HostsSection onSelectHost={onSelectHost} />
        <WorkspacesSection />
      </div>
      <Dock onRequestNewTab={onRequestNewTab} onOpenSettings={onOpenSettings} />
    </div>
  );
}
