import { beforeEach, describe, expect, it } from 'vitest';
import { SYNCED_KEYS } from '../../lib/prefChangeTracking';
import { PULLED_PERMISSION_MODE_KEY } from '../../lib/pulledPermissionMode';
import {
  ACCOUNT_OWNER_KEY,
  applyPreferenceMap,
  clearAccountPreferences,
  clearAccountScopedLocalStorage,
  collectPreferenceMap,
  preferenceMapToPush,
  ownedByAnotherAccount,
  reconcileAccountOwner,
  SAVED_WORKSPACES_KEY,
} from './preferenceMap';
import { isEmptyWorkspaceList, mergeSavedWorkspaces } from './savedWorkspaceMerge';

beforeEach(() => localStorage.clear());

describe('applyPreferenceMap', () => {
  it.each([
    ['not an object', 'x', {}, false, {}],
    ['an array', ['a'], {}, false, {}],
    ['a new synced key', { 'vantrel.aiChatMode': 'agent' }, {}, true, { 'vantrel.aiChatMode': 'agent' }],
    ['the same value', { 'vantrel.aiChatMode': 'agent' }, { 'vantrel.aiChatMode': 'agent' }, false, { 'vantrel.aiChatMode': 'agent' }],
    ['a key outside the synced ones', { 'vantrel.debug': '1' }, {}, false, {}],
    ['a value that is not text', { 'vantrel.aiPanelWidth': 420 }, {}, false, {}],
    ['a synced key missing from the map', {}, { 'vantrel.aiPanelWidth': '400' }, false, { 'vantrel.aiPanelWidth': '400' }],
  ])('%s', (_name, prefs, stored, changed, after) => {
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
    expect(applyPreferenceMap(prefs)).toBe(changed);
    expect(collectPreferenceMap()).toEqual(after);
  });

  it('merges the saved workspaces instead of replacing them', () => {
    localStorage.setItem(SAVED_WORKSPACES_KEY, JSON.stringify([{ id: 'local', savedAt: '2026-01-01' }]));
    applyPreferenceMap({ [SAVED_WORKSPACES_KEY]: JSON.stringify([{ id: 'remote', savedAt: '2026-01-02' }]) });
    expect(JSON.parse(localStorage.getItem(SAVED_WORKSPACES_KEY) ?? '')).toEqual([
      { id: 'remote', savedAt: '2026-01-02' },
      { id: 'local', savedAt: '2026-01-01' },
    ]);
  });
});

describe('mergeSavedWorkspaces', () => {
  const ws = (id: string, savedAt: string, lastUsedAt?: string) => ({ id, savedAt, ...(lastUsedAt ? { lastUsedAt } : {}) });
  it.each([
    ['an empty local list takes the incoming text exactly', '[]', ' [ {"id":"a"} ] ', ' [ {"id":"a"} ] '],
    ['an unreadable local list counts as empty', '{oops', '[1]', '[1]'],
    ['the later lastUsedAt wins', [ws('a', '1', '5', )], [ws('a', '2', '3')], [ws('a', '1', '5')]],
    ['savedAt counts when lastUsedAt is absent', [ws('a', '4')], [ws('a', '2', '3')], [ws('a', '4')]],
    ['a tie keeps the incoming item', [{ ...ws('a', '2'), name: 'local' }], [{ ...ws('a', '2'), name: 'pulled' }], [{ ...ws('a', '2'), name: 'pulled' }]],
    ['one-sided items are all kept, incoming first', [ws('l', '1')], [ws('r', '1')], [ws('r', '1'), ws('l', '1')]],
    ['items without an id are dropped', [ws('l', '1'), { savedAt: '9' }], [{ id: '', savedAt: '1' }], [ws('l', '1')]],
  ])('%s', (_name, local, incoming, expected) => {
    const text = (value: unknown) => (typeof value === 'string' ? value : JSON.stringify(value));
    const merged = mergeSavedWorkspaces(text(local), text(incoming));
    expect(typeof expected === 'string' ? merged : JSON.parse(merged)).toEqual(expected);
  });

  it.each([
    [null, true],
    ['not json', true],
    ['[]', true],
    ['[{"id":"a"}]', false],
    ['{"id":"a"}', false],
  ])('isEmptyWorkspaceList(%s) is %s', (raw, empty) => {
    expect(isEmptyWorkspaceList(raw)).toBe(empty);
  });
});

describe('ownedByAnotherAccount', () => {
  it.each([
    ['never stamped', null, 'a@example.com', false],
    ['the same account', 'a@example.com', 'a@example.com', false],
    ['the same but for ASCII case', 'A@Example.com', 'a@example.com', false],
    ['another account', 'a@example.com', 'b@example.com', true],
    ['no e-mail to compare', 'a@example.com', '', false],
  ])('%s', (_name, stored, email, other) => {
    if (stored !== null) localStorage.setItem(ACCOUNT_OWNER_KEY, stored);
    expect(ownedByAnotherAccount(email)).toBe(other);
  });
});

describe('reconcileAccountOwner', () => {
  function fillAccountData() {
    for (const key of SYNCED_KEYS) localStorage.setItem(key, 'x');
    localStorage.setItem('vantrel.aiHistory.v1', '[]');
    localStorage.setItem(PULLED_PERMISSION_MODE_KEY, 'bypass_permissions');
    localStorage.setItem('vantrel.theme.local', 'kept');
  }

  it.each([
    ['absent: adopts without a wipe', null, 'a@example.com', false, 'a@example.com', true],
    ['empty: adopts without a wipe', '', 'a@example.com', false, 'a@example.com', true],
    ['equal: nothing happens', 'a@example.com', 'a@example.com', false, 'a@example.com', true],
    ['equal but for ASCII case: nothing happens', 'A@Example.com', 'a@example.com', false, 'A@Example.com', true],
    ['another account: wipes, then stamps', 'a@example.com', 'b@example.com', true, 'b@example.com', false],
    ['another account that differs beyond ASCII case: wipes, then stamps', 'É@example.com', 'é@example.com', true, 'é@example.com', false],
    ['no status: nothing happens', 'a@example.com', '', false, 'a@example.com', true],
  ])('%s', (_name, stored, owner, wiped, stamped, dataKept) => {
    fillAccountData();
    if (stored !== null) localStorage.setItem(ACCOUNT_OWNER_KEY, stored);
    expect(reconcileAccountOwner(owner)).toBe(wiped);
    expect(localStorage.getItem(ACCOUNT_OWNER_KEY)).toBe(stamped);
    expect(Object.keys(collectPreferenceMap()).length).toBe(dataKept ? SYNCED_KEYS.length : 0);
    expect(localStorage.getItem('vantrel.aiHistory.v1')).toBe(dataKept ? '[]' : null);
    // Another account's held mode is never offered to this one.
    expect(localStorage.getItem(PULLED_PERMISSION_MODE_KEY)).toBe(dataKept ? 'bypass_permissions' : null);
    expect(localStorage.getItem('vantrel.theme.local')).toBe('kept');
  });

  it('clearAccountScopedLocalStorage removes the owner stamp too', () => {
    fillAccountData();
    localStorage.setItem(ACCOUNT_OWNER_KEY, 'a@example.com');
    clearAccountScopedLocalStorage();
    expect(localStorage.getItem(ACCOUNT_OWNER_KEY)).toBeNull();
    expect(collectPreferenceMap()).toEqual({});
  });
});

describe('the pushed preference map', () => {
  it.each([
    ['an empty list is left out', '[]', false],
    ['a missing list is left out', null, false],
    ['an unreadable list is left out', '[oops', false],
    ['a list with items is sent', '[{"id":"a"}]', true],
    ['a value that is not an array is sent', '{}', true],
  ])('%s', (_name, list, sent) => {
    localStorage.setItem('vantrel.aiChatMode', 'ask');
    if (list !== null) localStorage.setItem(SAVED_WORKSPACES_KEY, list);
    const map = preferenceMapToPush();
    expect(map['vantrel.aiChatMode']).toBe('ask');
    expect(SAVED_WORKSPACES_KEY in map).toBe(sent);
  });
});

describe('clearAccountPreferences', () => {
  it('keeps the owner stamp, so the next account is asked about the data', () => {
    for (const key of SYNCED_KEYS) localStorage.setItem(key, 'x');
    localStorage.setItem(ACCOUNT_OWNER_KEY, 'a@example.com');
    clearAccountPreferences();
    expect(collectPreferenceMap()).toEqual({});
    expect(localStorage.getItem(ACCOUNT_OWNER_KEY)).toBe('a@example.com');
  });
});
