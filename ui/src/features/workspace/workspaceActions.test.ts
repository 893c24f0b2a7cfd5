import { describe, expect, it } from 'vitest';
import { HOME_PANE_ID, homePaneInitial, newPaneState } from '../../model/paneRecords';
import { type PaneKind } from '../../types/records';
import { initialAppState, type AppStateData } from '../../model/appState';
import { leaf, type WorkspaceSplitLayout } from '../../model/splitLayout';
import * as actions from './workspaceActions';
import type { WorkspaceGroup } from '../../model/workspaceGroups';

const h = (left: WorkspaceSplitLayout, right: WorkspaceSplitLayout): WorkspaceSplitLayout => ({ type: 'horizontal', left, right });
const v = (top: WorkspaceSplitLayout, bottom: WorkspaceSplitLayout): WorkspaceSplitLayout => ({ type: 'vertical', top, bottom });

/** Home plus the given tabs (terminals unless a kind is given), shown as `shown`. */
function state(tabs: string[], shown: Partial<AppStateData> = {}, kinds: Record<string, PaneKind> = {}): AppStateData {
  const panes = Object.fromEntries(tabs.map((id) => [id, { ...newPaneState(), kind: kinds[id] ?? 'terminal' }]));
  return {
    ...initialAppState(),
    tabOrder: [HOME_PANE_ID, ...tabs],
    panes: { [HOME_PANE_ID]: { ...homePaneInitial }, ...panes },
    ...shown,
  };
}

const apply = (s: AppStateData, change: Partial<AppStateData> | null) => ({ ...s, ...change });
const moved = (s: AppStateData, ...args: Parameters<typeof actions.movePaneByDrag> extends [unknown, ...infer R] ? R : never) => {
  const result = actions.movePaneByDrag(s, ...args);
  if ('refused' in result) return result;
  return apply(s, result.change);
};

const group = (id: string, layout: WorkspaceSplitLayout, title: string | null = null): WorkspaceGroup => ({ id, title, layout });

describe('movePaneByDrag', () => {
  it('drops a loose tab right of another into a new untitled active group', () => {
    const s = moved(state(['a', 'b'], { workspaceLayout: leaf('a'), focusedPaneId: 'a' }), 'b', 'a', 'right') as AppStateData;
    expect(s.workspaceLayout).toEqual(h(leaf('a'), leaf('b')));
    expect(s.workspaceGroups).toEqual([{ id: s.activeWorkspaceId, title: null, layout: h(leaf('a'), leaf('b')) }]);
    expect(s).toMatchObject({ focusedPaneId: 'b', workspaceTabTitle: null, draggingPaneId: null });
  });

  it('refuses a fifth pane and a merge past four, and merges two pairs into one group', () => {
    const g4 = group('g4', h(v(leaf('a'), leaf('b')), v(leaf('c'), leaf('d'))));
    const full = state(['a', 'b', 'c', 'd', 'e'], { workspaceGroups: [g4], activeWorkspaceId: 'g4', workspaceLayout: g4.layout });
    expect(actions.movePaneByDrag(full, 'e', 'a', 'left')).toEqual({ refused: 'full' });
    expect(actions.movePaneByDrag(full, 'b', 'a', 'left')).toEqual({ refused: 'full' });

    const g3 = group('g3', h(leaf('a'), v(leaf('b'), leaf('c'))));
    const g2 = group('g2', h(leaf('d'), leaf('e')), 'Logs');
    const three = state(['a', 'b', 'c', 'd', 'e'], { workspaceGroups: [g3, g2], activeWorkspaceId: 'g2', workspaceLayout: g2.layout });
    expect(actions.movePaneByDrag(three, 'a', 'd', 'left')).toEqual({ refused: 'full' });

    const gA = group('gA', h(leaf('a'), leaf('b')), 'Web');
    const gB = group('gB', h(leaf('c'), leaf('d')), 'Db');
    const pairs = state(['a', 'b', 'c', 'd'], { workspaceGroups: [gA, gB], activeWorkspaceId: 'gA', workspaceLayout: gA.layout });
    const merged = moved(pairs, 'c', 'b', 'bottom') as AppStateData;
    const tree = h(leaf('a'), v(leaf('b'), h(leaf('c'), leaf('d'))));
    expect(merged.workspaceGroups).toEqual([{ ...gA, layout: tree }]);
    expect(merged).toMatchObject({ workspaceLayout: tree, activeWorkspaceId: 'gA', workspaceTabTitle: 'Web', focusedPaneId: 'c' });
  });

  it.each([
    ['a pane of the split onto another of it', 'a', 'c', 'top', h(leaf('b'), v(leaf('a'), leaf('c')))],
    ['a loose tab onto a pane of the split', 'd', 'b', 'left', h(h(leaf('d'), leaf('b')), leaf('c'))],
  ] as const)('%s', (_case, dragged, target, zone, tree) => {
    const g = group('g', h(leaf('b'), leaf('c')), 'Ops');
    const start = h(leaf('a'), h(leaf('b'), leaf('c')));
    const s = state(['a', 'b', 'c', 'd'], {
      workspaceGroups: [{ ...g, layout: dragged === 'a' ? start : g.layout }],
      activeWorkspaceId: 'g',
      workspaceLayout: dragged === 'a' ? start : g.layout,
      workspaceTabTitle: 'Ops',
    });
    const after = moved(s, dragged, target, zone) as AppStateData;
    expect(after.workspaceLayout).toEqual(tree);
    expect(after.workspaceGroups).toEqual([{ id: 'g', title: 'Ops', layout: tree }]);
    expect(after.focusedPaneId).toBe(dragged);
  });
});

describe('detach, swap, turn', () => {
  const g = (layout: WorkspaceSplitLayout) =>
    state(['a', 'b', 'c'], { workspaceGroups: [group('g', layout)], activeWorkspaceId: 'g', workspaceLayout: layout, focusedPaneId: 'a' });

  it('detaching one of two dissolves the group; one of three keeps a pair', () => {
    expect(apply(g(h(leaf('a'), leaf('b'))), actions.detachPaneFromWorkspace(g(h(leaf('a'), leaf('b'))), 'b'))).toMatchObject({
      workspaceLayout: leaf('a'),
      workspaceGroups: [],
      activeWorkspaceId: null,
      focusedPaneId: 'b',
    });
    const three = g(h(leaf('a'), v(leaf('b'), leaf('c'))));
    expect(apply(three, actions.detachPaneFromWorkspace(three, 'b'))).toMatchObject({
      workspaceLayout: h(leaf('a'), leaf('c')),
      workspaceGroups: [group('g', h(leaf('a'), leaf('c')))],
      focusedPaneId: 'b',
    });
    expect(actions.detachPaneFromWorkspace(three, HOME_PANE_ID)).toBeNull();
  });

  it('turns a pair with the left pane on top, and leaves three panes alone', () => {
    const pair = g(h(leaf('a'), leaf('b')));
    expect(actions.toggleSplitOrientation(pair)).toMatchObject({ workspaceLayout: v(leaf('a'), leaf('b')) });
    expect(actions.toggleSplitOrientation(g(h(leaf('a'), v(leaf('b'), leaf('c')))))).toBeNull();
  });

  it('swaps two panes and focuses the dragged one', () => {
    expect(actions.swapPanesInWorkspace(g(h(leaf('a'), leaf('b'))), 'b', 'a')).toMatchObject({
      workspaceLayout: h(leaf('b'), leaf('a')),
      focusedPaneId: 'b',
    });
  });
});

describe('removePane', () => {
  it('empties the store for the last tab, Home included', () => {
    const onlyHome = { ...initialAppState() };
    expect(actions.removePane(onlyHome, HOME_PANE_ID)).toEqual(actions.emptyWorkspace());
  });

  it('keeps a three-pane group with two and moves the focus to its first leaf', () => {
    const layout = h(leaf('a'), v(leaf('b'), leaf('c')));
    const s = state(['a', 'b', 'c'], { workspaceGroups: [group('g', layout)], activeWorkspaceId: 'g', workspaceLayout: layout, focusedPaneId: 'a' });
    const after = apply(s, actions.removePane(s, 'a'));
    expect(after).toMatchObject({ workspaceLayout: v(leaf('b'), leaf('c')), focusedPaneId: 'b', activeWorkspaceId: 'g' });
    expect(after.tabOrder).toEqual([HOME_PANE_ID, 'b', 'c']);
    expect(after.panes).not.toHaveProperty('a');
  });

  it('a pane outside the shown tree leaves it shown', () => {
    const layout = h(leaf('a'), leaf('b'));
    const s = state(['a', 'b', 'c'], { workspaceGroups: [group('g', layout)], activeWorkspaceId: 'g', workspaceLayout: layout, focusedPaneId: 'a' });
    expect(actions.removePane(s, 'c')).toMatchObject({ workspaceLayout: layout, focusedPaneId: 'a' });
  });
});

describe('tabs', () => {
  it('opens at most 10 resource tabs; Home and Settings do not count', () => {
    const nine = state(['1', '2', '3', '4', '5', '6', '7', '8', '9', 's'], {}, { s: 'settings' });
    const ten = apply(nine, actions.addTab(nine, 'x'));
    expect(ten.tabOrder.at(-1)).toBe('x');
    expect(ten).toMatchObject({ focusedPaneId: 'x', workspaceLayout: leaf('x') });
    expect(actions.addTab(ten, 'y')).toBeNull();
  });

  it('a new tab opened from a split is shown alone: the split is no longer active and cannot be turned', () => {
    const split = h(leaf('a'), leaf('b'));
    const before = state(['a', 'b'], { workspaceLayout: split, workspaceGroups: [group('g', split)], activeWorkspaceId: 'g', focusedPaneId: 'a' });
    const s = apply(before, actions.addTab(before, 'n'));
    expect(s).toMatchObject({ focusedPaneId: 'n', workspaceLayout: leaf('n'), activeWorkspaceId: null, workspaceGroups: [group('g', split)] });
    expect(actions.toggleSplitOrientation(s)).toBeNull();
  });

  it('the first tab of an empty workspace is also the shown tree', () => {
    expect(actions.addTab({ ...initialAppState(), ...actions.emptyWorkspace() }, 'n')).toMatchObject({
      tabOrder: ['n'],
      focusedPaneId: 'n',
      workspaceLayout: leaf('n'),
    });
  });

  it.each([
    ['x before Home lands right after Home', 'x', HOME_PANE_ID, 'before', [HOME_PANE_ID, 'x', 'a', 'b']],
    ['a after b', 'a', 'b', 'after', [HOME_PANE_ID, 'b', 'a', 'x']],
    ['x before a', 'x', 'a', 'before', [HOME_PANE_ID, 'x', 'a', 'b']],
    ['Home never moves', HOME_PANE_ID, 'b', 'after', null],
    ['unknown ids do nothing', 'zz', 'b', 'after', null],
  ] as const)('reorder: %s', (_case, dragged, target, side, order) => {
    const s = state(['a', 'b', 'x']);
    const change = actions.reorderTab(s, dragged, target, side);
    expect(change?.tabOrder ?? null).toEqual(order);
  });
});
