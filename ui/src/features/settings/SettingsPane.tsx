import type { PaneBodyProps } from '../../types/regions';
import { SettingsPanel } from './SettingsPanel';

/** The body of a settings pane. */
export default function SettingsPane(_props: PaneBodyProps) {
  return <SettingsPanel />;
}
