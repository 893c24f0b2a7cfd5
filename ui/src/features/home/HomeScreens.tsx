import type { EmptyWorkspaceProps } from '../../types/regions';
import { EmptyWorkspace } from './EmptyWorkspace';
import { openHostInNewTab, openSettingsTab } from './tabOpeners';


/** The home screen shown when no tab is open at all; the root opens the picker itself. */
export function EmptyWorkspaceRegion({ onRequestNewTab }: EmptyWorkspaceProps) {
  return <EmptyWorkspace onRequestNewTab={onRequestNewTab} onSelectHost={openHostInNewTab} onOpenSettings={openSettingsTab} />;
}
