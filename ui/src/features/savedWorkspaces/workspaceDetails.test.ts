import { describe, expect, it } from 'vitest';
import type { Host } from '../../types/records';
import { detailsHostEntries, editedSlot } from './workspaceDetails';

const web: Host = { id: 'h1', name: 'web', hostname: 'web.lan', port: 0, username: 'ops', authType: 'password' };

describe('workspace details', () => {
  it.each([
    ['no host-linked panes', [null, null], []],
    ['known and unknown hosts once each in slot order', ['gone', 'h1', 'gone', null], ['gone', 'web (ops@web.lan:22)']],
  ])('lists %s', (_, hostIds, entries) => {
    expect(detailsHostEntries(hostIds.map((hostId) => ({ hostId, kind: 'terminal' as const })), [web])).toEqual(entries);
  });

  it('stores an emptied field as null and keeps the rest', () => {
    const slot = { hostId: 'h1', kind: 'terminal' as const, workspacePath: '/srv', sessionTitle: 'Build' };
    expect(editedSlot(slot, 'workspacePath', '')).toEqual({ ...slot, workspacePath: null });
    expect(editedSlot(slot, 'hostId', '')).toEqual({ ...slot, hostId: null });
    expect(editedSlot(slot, 'kind', 'browser')).toEqual({ ...slot, kind: 'browser' });
  });
});
