import { HOME_PANE_ID } from '../../model/paneRecords';
import { useAppStore } from '../../store/useAppStore';
import { PaneBody } from './PaneBody';

/** The Home tab: the home screen's panel. */
export function HomePane() {
  const focused = useAppStore((s) => s.focusedPaneId === HOME_PANE_ID);
  return <PaneBody kind="home" paneId={HOME_PANE_ID} sessionId={null} isConnected={false} isPaneFocused={focused} fallback={null} />;
}
