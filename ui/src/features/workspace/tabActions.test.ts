import { beforeEach, describe, expect, it } from 'vitest';
import { HOME_PANE_ID } from '../../store/paneRecords';
import { initialAppState, useAppStore } from '../../store/useAppStore';
import { cycledTab, openSettingsTab } from './tabActions';

describe('cycling tabs', () => {
  it.each([
    [['h'], 'h', 'next', null],
    [[], null, 'next', null],
    [['h', 'a', 'b'], 'h', 'next', 'a'],
    [['h', 'a', 'b'], 'b', 'next', 'h'],
    [['h', 'a', 'b'], 'h', 'prev', 'b'],
    [['h', 'a', 'b'], null, 'next', 'a'],
    [['h', 'a', 'b'], 'gone', 'prev', 'b'],
  ] as const)('%j from %s going %s focuses %s', (order, focused, direction, expected) => {
    expect(cycledTab(order, focused, direction)).toBe(expected);
  });
});

describe('opening the Settings tab', () => {
  beforeEach(() => useAppStore.setState(initialAppState()));

  it('opens one settings pane and focuses it; a second call focuses the same tab', () => {
    openSettingsTab();
    const { tabOrder, panes, focusedPaneId } = useAppStore.getState();
    expect(tabOrder).toHaveLength(2);
    const id = tabOrder[1];
    expect(panes[id]).toMatchObject({ kind: 'settings', hostId: null, sessionId: null, status: 'idle', sessionTitle: 'Settings' });
    expect(focusedPaneId).toBe(id);
    useAppStore.getState().setFocusedPane(HOME_PANE_ID);
    openSettingsTab();
    expect(useAppStore.getState().tabOrder).toHaveLength(2);
    expect(useAppStore.getState().focusedPaneId).toBe(id);
  });

  it('opens nothing at the tab limit, silently', () => {
    for (let i = 0; i < 10; i++) useAppStore.getState().addTab();
    const before = useAppStore.getState().tabOrder;
    openSettingsTab();
    expect(useAppStore.getState().tabOrder).toEqual(before);
  });
});
