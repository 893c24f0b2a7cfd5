import type { AgentPermissionMode } from '../../types/aiRuntime';

/** The held mode worth asking about: none when it is what this device already uses. */
export function offeredPulledMode(pulled: AgentPermissionMode | null, current: AgentPermissionMode): AgentPermissionMode | null {
  return pulled !== null && pulled !== current ? pulled : null;
}
