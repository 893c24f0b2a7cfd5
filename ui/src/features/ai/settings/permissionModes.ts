import type { AgentPermissionMode } from '../../../types/aiRuntime';

export const PERMISSION_MODES: [AgentPermissionMode, string][] = [
  ['default', 'Default — ask before writes and destructive commands'],
  ['accept_edits', 'Accept edits — auto-approve file writes and project commands'],
  ['bypass_permissions', 'Bypass all — run everything without confirmation'],
];

export const permissionModeLabel = (mode: AgentPermissionMode): string => PERMISSION_MODES.find(([value]) => value === mode)?.[1] ?? mode;
