import type { AgentPermissionMode } from '../../types/aiRuntime';

const RAISED_MODE: AgentPermissionMode = 'bypass_permissions';

type Loose = Record<string, unknown>;
const isObject = (value: unknown): value is Loose => typeof value === 'object' && value !== null && !Array.isArray(value);

function parse(raw: string | null): Loose | null {
  if (raw === null) return null;
  try {
    const value: unknown = JSON.parse(raw);
    return isObject(value) ? value : null;
  } catch {
    return null;
  }
}

// Older records keep the runtime under `claudeCompat`.
function runtimeKey(record: Loose): 'agentRuntime' | 'claudeCompat' {
  return !isObject(record.agentRuntime) && isObject(record.claudeCompat) ? 'claudeCompat' : 'agentRuntime';
}

function modeOf(record: Loose | null): string {
  const runtime = record?.[runtimeKey(record ?? {})];
  return isObject(runtime) && typeof runtime.permissionMode === 'string' ? runtime.permissionMode : 'default';
}

/**
 * A pulled agent settings record never raises this device's permission mode by itself: a pulled
 * bypass mode is held back (the rest of the record applies) until the user confirms it here.
 */
export function guardPulledAgentSettings(storedRaw: string | null, incomingRaw: string): { next: string; heldMode: AgentPermissionMode | null } {
  const incoming = parse(incomingRaw);
  const localMode = modeOf(parse(storedRaw));
  if (!incoming || modeOf(incoming) !== RAISED_MODE || localMode === RAISED_MODE) return { next: incomingRaw, heldMode: null };
  const key = runtimeKey(incoming);
  const runtime = isObject(incoming[key]) ? incoming[key] : {};
  return { next: JSON.stringify({ ...incoming, [key]: { ...runtime, permissionMode: localMode } }), heldMode: RAISED_MODE };
}

/**
 * The agent settings record a push sends while a pulled mode waits for this user's answer: the
 * account keeps the held mode, so the device that chose it does not lose it to this one's.
 */
export function agentSettingsToPush(storedRaw: string, heldMode: AgentPermissionMode | null): string {
  const record = parse(storedRaw);
  if (!heldMode || !record) return storedRaw;
  const key = runtimeKey(record);
  const runtime = isObject(record[key]) ? record[key] : {};
  return JSON.stringify({ ...record, [key]: { ...runtime, permissionMode: heldMode } });
}
