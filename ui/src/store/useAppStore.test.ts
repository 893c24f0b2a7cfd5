import { beforeEach, describe, expect, it } from 'vitest';
import { LOCALHOST_HOST_ID } from '../model/localHost';
import { HOME_PANE_ID, newPaneState, type PaneRuntime } from '../model/paneRecords';
import { TERMINAL_PREFS_STORAGE_KEY } from '../model/terminalPreferences';
import { useAppStore } from './useAppStore';
import { initialAppState, type AppStateData } from '../model/appState';
import type { WorkspaceGroup } from '../model/workspaceGroups';
import { leaf, type WorkspaceSplitLayout } from '../model/splitLayout';

const split = (a: string, b: string): WorkspaceSplitLayout => ({ type: 'horizontal', left: leaf(a), right: leaf(b) });
const terminal = (fields: Partial<PaneRuntime> = {}): PaneRuntime => ({ ...newPaneState(), ...fields });

const G1: WorkspaceGroup = { id: 'g1', title: 'Build', layout: split('a', 'b') };
const G2: WorkspaceGroup = { id: 'g2', title: 'Logs', layout: { type: 'vertical', top: leaf('c'), bottom: leaf('d') } };

/** Home, two groups (a|b and c/d) and a loose tab e. */
function workspace(shown: Partial<AppStateData>): Partial<AppStateData> {
  const state = useAppStore.getState();
  return {
    tabOrder: [HOME_PANE_ID, 'a', 'b', 'c', 'd', 'e'],
    panes: { [HOME_PANE_ID]: state.panes[HOME_PANE_ID], a: terminal(), b: terminal(), c: terminal(), d: terminal(), e: terminal() },
    workspaceGroups: [G1, G2],
    ...shown,
  };
}

const showingG1 = { workspaceLayout: G1.layout, activeWorkspaceId: 'g1', workspaceTabTitle: 'Build', focusedPaneId: 'a' };
const showingE = { workspaceLayout: leaf('e'), activeWorkspaceId: null, workspaceTabTitle: 'Build', focusedPaneId: 'e' };

describe('useAppStore', () => {
  beforeEach(() => {
    localStorage.clear();
    useAppStore.setState(initialAppState());
  });

  it('starts with the Home tab alone, focused, without layout or groups', () => {
    const s = useAppStore.getState();
    expect(s.tabOrder).toEqual([HOME_PANE_ID]);
    expect(s.focusedPaneId).toBe(HOME_PANE_ID);
    expect(s.panes[HOME_PANE_ID]).toMatchObject({ kind: 'home', hostId: null, status: 'idle', sessionId: null });
    expect(s.workspaceLayout).toBeNull();
    expect(s.workspaceGroups).toEqual([]);
    expect(s.activeWorkspaceId).toBeNull();
  });

  describe('setFocusedPane', () => {
    it.each([
      ['a pane of another group shows that group', showingG1, 'd', { focusedPaneId: 'd', activeWorkspaceId: 'g2', workspaceLayout: G2.layout, workspaceTabTitle: 'Logs' }],
      ['a loose tab replaces the split by itself alone', showingG1, 'e', { focusedPaneId: 'e', activeWorkspaceId: null, workspaceLayout: leaf('e'), workspaceTabTitle: 'Build' }],
      ['a pane of the shown split only moves the focus', showingG1, 'b', { focusedPaneId: 'b', activeWorkspaceId: 'g1', workspaceLayout: G1.layout }],
      ['a group pane from a loose tab brings its group back', showingE, 'b', { focusedPaneId: 'b', activeWorkspaceId: 'g1', workspaceLayout: G1.layout, workspaceTabTitle: 'Build' }],
      ['the shown one-leaf tab keeps a one-leaf tree', showingE, 'e', { focusedPaneId: 'e', activeWorkspaceId: null, workspaceLayout: leaf('e') }],
      ['Home from a split', showingG1, HOME_PANE_ID, { focusedPaneId: HOME_PANE_ID, activeWorkspaceId: null, workspaceLayout: leaf(HOME_PANE_ID) }],
    ])('%s', (_case, shown, paneId, expected) => {
      useAppStore.setState(workspace(shown));
      useAppStore.getState().setFocusedPane(paneId);
      expect(useAppStore.getState()).toMatchObject(expected);
    });

    it('ignores an id without a record', () => {
      useAppStore.setState(workspace(showingG1));
      const before = useAppStore.getState();
      before.setFocusedPane('nope');
      expect(useAppStore.getState()).toBe(before);
    });
  });

  describe('activateWorkspaceGroup', () => {
    it.each([
      ['keeps a focus inside the group', 'd', 'g2', 'd'],
      ['moves an outside focus to the first leaf', 'a', 'g2', 'c'],
    ])('%s', (_case, focused, groupId, expectedFocus) => {
      useAppStore.setState(workspace({ ...showingG1, focusedPaneId: focused }));
      useAppStore.getState().activateWorkspaceGroup(groupId);
      expect(useAppStore.getState()).toMatchObject({
        activeWorkspaceId: 'g2',
        workspaceLayout: G2.layout,
        workspaceTabTitle: 'Logs',
        focusedPaneId: expectedFocus,
      });
    });

    it('ignores an unknown group', () => {
      useAppStore.setState(workspace(showingG1));
      const before = useAppStore.getState();
      before.activateWorkspaceGroup('g9');
      expect(useAppStore.getState()).toBe(before);
    });
  });

  it.each([
    ['  ', null],
    [null, null],
    ['  Deploy ', 'Deploy'],
  ])('setWorkspaceTabTitle(%j) stores %j in the state and the active group', (title, stored) => {
    useAppStore.setState(workspace(showingG1));
    useAppStore.getState().setWorkspaceTabTitle(title);
    const s = useAppStore.getState();
    expect(s.workspaceTabTitle).toBe(stored);
    expect(s.workspaceGroups.find((g) => g.id === 'g1')?.title).toBe(stored);
    expect(s.workspaceGroups.find((g) => g.id === 'g2')?.title).toBe('Logs');
  });

  describe('setPane', () => {
    it('merges into an existing record', () => {
      useAppStore.setState(workspace(showingG1));
      useAppStore.getState().setPane('a', { status: 'error', errorMsg: 'Authentication failed' });
      useAppStore.getState().setPane('a', { status: 'connecting', errorMsg: undefined });
      expect(useAppStore.getState().panes.a).toMatchObject({ kind: 'terminal', status: 'connecting', errorMsg: undefined });
    });

    it('creates a local terminal record only for a tab without one', () => {
      useAppStore.setState({ tabOrder: [HOME_PANE_ID, 'orphan'] });
      useAppStore.getState().setPane('orphan', { sessionTitle: 'Build box' });
      useAppStore.getState().setPane('stranger', { sessionTitle: 'x' });
      const { panes } = useAppStore.getState();
      expect(panes.orphan).toEqual({ ...newPaneState(), sessionTitle: 'Build box' });
      expect(panes.orphan.hostId).toBe(LOCALHOST_HOST_ID);
      expect(panes).not.toHaveProperty('stranger');
    });
  });

  describe('applySessionClosed', () => {
    it('idles every pane of the session and clears its error', () => {
      useAppStore.setState(
        workspace({
          panes: {
            a: terminal({ sessionId: 's1', status: 'connected' }),
            b: terminal({ kind: 'sftp', sessionId: 's1', status: 'error', errorMsg: 'SFTP not connected' }),
            c: terminal({ sessionId: 's2', status: 'connected' }),
          },
        }),
      );
      useAppStore.getState().applySessionClosed('s1');
      const { panes } = useAppStore.getState();
      expect(panes.a).toMatchObject({ status: 'idle', sessionId: null });
      expect(panes.b).toMatchObject({ kind: 'sftp', status: 'idle', sessionId: null });
      expect(panes.b).not.toHaveProperty('errorMsg');
      expect(panes.c).toMatchObject({ status: 'connected', sessionId: 's2' });
    });

    it('changes nothing for a session no pane holds', () => {
      useAppStore.setState(workspace({ panes: { a: terminal({ sessionId: 's1' }), e: terminal() } }));
      const before = useAppStore.getState();
      before.applySessionClosed('s9');
      expect(useAppStore.getState()).toBe(before);
    });
  });

  it('setTerminalPrefs merges and stores the whole record', () => {
    useAppStore.getState().setTerminalPrefs({ fontSize: 15 });
    useAppStore.getState().setTerminalPrefs({ cursorStyle: 'bar' });
    const prefs = useAppStore.getState().terminalPrefs;
    expect(prefs).toMatchObject({ fontSize: 15, cursorStyle: 'bar', themeId: 'vantrel' });
    expect(JSON.parse(localStorage.getItem(TERMINAL_PREFS_STORAGE_KEY) ?? 'null')).toEqual(prefs);
  });
});
