import { beforeEach, describe, expect, it } from 'vitest';
import { HOME_PANE_ID } from '../../model/paneRecords';
import { useAppStore } from '../../store/useAppStore';
import { initialAppState } from '../../model/appState';
import { openSettingsTab } from './tabOpeners';
import { addTab } from '../workspace';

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
    for (let i = 0; i < 10; i++) addTab();
    const before = useAppStore.getState().tabOrder;
    openSettingsTab();
    expect(useAppStore.getState().tabOrder).toEqual(before);
  });
});
