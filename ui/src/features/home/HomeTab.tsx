import type { PaneBodyProps } from '../../types/regions';
import { EmptyWorkspace } from './EmptyWorkspace';
import { openHostInNewTab, openSettingsTab } from './tabOpeners';

const requestPicker = () => window.dispatchEvent(new CustomEvent('vantrel:home:open-new-tab-picker'));

/** The Home tab's body: its New Tab asks the root for the picker through a window event. */
export default function HomeTab(_props: PaneBodyProps) {
  return <EmptyWorkspace onRequestNewTab={requestPicker} onSelectHost={openHostInNewTab} onOpenSettings={openSettingsTab} />;
}
