import type { AgentPermissionMode } from '../../../types/aiRuntime';
import { clearPulledPermissionMode } from '../../../lib/pulledPermissionMode';
import { offeredPulledMode } from '../pulledModeOffer';
import { setRuntimeSetting, type AgentSettingsEdit } from '../agentSettingsEdits';
import { usePulledPermissionMode } from '../usePulledPermissionMode';
import { permissionModeLabel } from './permissionModes';

/** Asks before a permission mode pulled from another device applies here. */
export function PulledModeNotice({ current, update }: { current: AgentPermissionMode; update: (edit: AgentSettingsEdit) => void }) {
  const mode = offeredPulledMode(usePulledPermissionMode(), current);
  if (mode === null) return null;
  const apply = () => {
    update(setRuntimeSetting('permissionMode', mode));
    clearPulledPermissionMode();
  };
  return (
    <div className="ai-settings__pulled-mode" role="status">
      <span className="settings-v2__hint">
        Your account's settings from another device ask for “{permissionModeLabel(mode)}” on this device. It stays off here until you apply it.
      </span>
      <div className="settings-v2__inline-form">
        <button type="button" className="settings-v2__teal-button" onClick={apply}>
          Apply on this device
        </button>
        <button type="button" className="settings-v2__ghost-button" onClick={() => clearPulledPermissionMode()}>
          Keep this device's mode
        </button>
      </div>
    </div>
  );
}
