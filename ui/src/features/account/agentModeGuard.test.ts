import { beforeEach, describe, expect, it } from 'vitest';
import { PULLED_PERMISSION_MODE_KEY } from '../../lib/pulledPermissionMode';
import { AGENT_SETTINGS_KEY } from '../../lib/prefChangeTracking';
import { guardPulledAgentSettings } from './agentModeGuard';
import { applyPreferenceMap, preferenceMapToPush } from './preferenceMap';

const record = (mode: string | null, extra: object = {}) => JSON.stringify({ maxIterations: 9, ...extra, ...(mode ? { agentRuntime: { permissionMode: mode, language: 'en' } } : {}) });
const modeIn = (raw: string) => (JSON.parse(raw) as { agentRuntime?: { permissionMode?: string } }).agentRuntime?.permissionMode;

describe('a pulled agent permission mode', () => {
  it.each([
    ['bypass over default is held back', record('default'), record('bypass_permissions'), 'default', 'bypass_permissions'],
    ['bypass over no local record is held back', null, record('bypass_permissions'), 'default', 'bypass_permissions'],
    ['bypass over bypass applies', record('bypass_permissions'), record('bypass_permissions'), 'bypass_permissions', null],
    ['accept edits applies', record('default'), record('accept_edits'), 'accept_edits', null],
    ['a lower mode applies', record('bypass_permissions'), record('default'), 'default', null],
  ])('%s', (_name, stored, incoming, applied, held) => {
    const { next, heldMode } = guardPulledAgentSettings(stored, incoming);
    expect(modeIn(next)).toBe(applied);
    expect(heldMode).toBe(held);
    expect((JSON.parse(next) as { maxIterations: number }).maxIterations).toBe(9);
  });

  it('keeps an older record under its old name and leaves unreadable text alone', () => {
    const old = JSON.stringify({ claudeCompat: { permissionMode: 'bypass_permissions' } });
    expect(JSON.parse(guardPulledAgentSettings(null, old).next)).toEqual({ claudeCompat: { permissionMode: 'default' } });
    expect(guardPulledAgentSettings(null, '{oops')).toEqual({ next: '{oops', heldMode: null });
  });

  beforeEach(() => localStorage.clear());

  it('applies the rest of the pulled record and notes the held mode for the Agent tab', () => {
    localStorage.setItem(AGENT_SETTINGS_KEY, record('default'));
    expect(applyPreferenceMap({ [AGENT_SETTINGS_KEY]: record('bypass_permissions', { maxIterations: 30 }) })).toBe(true);
    const stored = localStorage.getItem(AGENT_SETTINGS_KEY) ?? '';
    expect(modeIn(stored)).toBe('default');
    expect((JSON.parse(stored) as { maxIterations: number }).maxIterations).toBe(30);
    expect(localStorage.getItem(PULLED_PERMISSION_MODE_KEY)).toBe('bypass_permissions');
  });

  it.each([
    ['while the pulled mode waits, a push keeps it for the account', 'bypass_permissions', 'bypass_permissions'],
    ['with nothing held, a push sends this device mode', null, 'default'],
  ])('%s', (_name, held, pushed) => {
    localStorage.setItem(AGENT_SETTINGS_KEY, record('default', { maxIterations: 30 }));
    if (held) localStorage.setItem(PULLED_PERMISSION_MODE_KEY, held);
    const sent = preferenceMapToPush()[AGENT_SETTINGS_KEY];
    expect(modeIn(sent)).toBe(pushed);
    expect((JSON.parse(sent) as { maxIterations: number }).maxIterations).toBe(30);
    // The device itself keeps running in its own mode until the user answers.
    expect(modeIn(localStorage.getItem(AGENT_SETTINGS_KEY) ?? '')).toBe('default');
  });
});
