import { describe, expect, it } from 'vitest';
import { HOME_PANE_ID, homePaneInitial, newPaneState } from '../../model/paneRecords';
import { leaf, type WorkspaceSplitLayout } from '../../model/splitLayout';
import { shownSnapshot } from './shownSnapshot';

const h = (left: WorkspaceSplitLayout, right: WorkspaceSplitLayout): WorkspaceSplitLayout => ({ type: 'horizontal', left, right });
const panes = {
  [HOME_PANE_ID]: { ...homePaneInitial },
  a: { ...newPaneState(), hostId: 'ha' },
  b: { ...newPaneState(), hostId: 'hb' },
  c: { ...newPaneState(), hostId: 'hc' },
};
const tabOrder = [HOME_PANE_ID, 'a', 'b', 'c'];
const hosts = (result: ReturnType<typeof shownSnapshot>) => ('snapshot' in result ? result.snapshot.tabPanes.map((p) => p.hostId) : result.refused);

describe('what the tab bar saves', () => {
  it.each([
    ['the split the focus is in, in leaf order', { workspaceLayout: h(leaf('b'), leaf('a')), focusedPaneId: 'a' }, null, ['hb', 'ha']],
    ['the focused loose tab when the split is behind it', { workspaceLayout: h(leaf('b'), leaf('a')), focusedPaneId: 'c' }, null, ['hc']],
    ['the focused tab when no tree is kept', { workspaceLayout: null, focusedPaneId: 'c' }, null, ['hc']],
    ['one target pane of a split', { workspaceLayout: h(leaf('b'), leaf('a')), focusedPaneId: 'a' }, 'b', ['hb']],
    ['nothing for Home alone, shown', { workspaceLayout: leaf(HOME_PANE_ID), focusedPaneId: HOME_PANE_ID }, null, 'home-only'],
    ['nothing for Home as the target', { workspaceLayout: leaf('a'), focusedPaneId: 'a' }, HOME_PANE_ID, 'home-only'],
    ['nothing for a target that has gone', { workspaceLayout: leaf('a'), focusedPaneId: 'a' }, 'zz', 'target-gone'],
  ])('%s', (_, shown, target, expected) => {
    expect(hosts(shownSnapshot({ panes, tabOrder, ...shown }, target))).toEqual(expected);
  });

  it('has nothing on screen without tabs', () => {
    expect(shownSnapshot({ panes: {}, tabOrder: [], workspaceLayout: null, focusedPaneId: null }, null)).toEqual({ refused: 'nothing-shown' });
  });
});
