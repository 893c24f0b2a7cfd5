import { describe, expect, it } from 'vitest';
import { HOME_PANE_ID, MAX_TABS, newPaneState, type PaneRuntime } from '../../model/paneRecords';
import { initialAppState, type AppStateData } from '../../model/appState';
import { leaf, leafOrder, type WorkspaceSplitLayout } from '../../model/splitLayout';
import * as workspace from '../workspace/workspaceActions';
import * as actions from './editorTabActions';

const editor = (fields: Partial<PaneRuntime>): PaneRuntime => ({ ...newPaneState(), hostId: 'h', kind: 'editor', sessionId: 's', status: 'connected', ...fields });
const split = (a: string, b: string): WorkspaceSplitLayout => ({ type: 'horizontal', left: leaf(a), right: leaf(b) });

function state(panes: Record<string, PaneRuntime>, fields: Partial<AppStateData> = {}): AppStateData {
  const base = initialAppState();
  return { ...base, panes: { ...base.panes, ...panes }, tabOrder: [HOME_PANE_ID, ...Object.keys(panes)], ...fields };
}

const pick = (pane: PaneRuntime | undefined) => ({
  tabs: pane?.editorTabs,
  active: pane?.editorPath,
  secondary: pane?.editorSecondaryPath ?? null,
  direction: pane?.editorSplitDirection ?? null,
  group: pane?.editorSplitGroup ?? null,
  title: pane?.sessionTitle,
});

const abc = { editorTabs: ['/a', '/b', '/c'] };
const grouped = { editorSplitGroup: { primary: '/a', secondary: '/b', direction: 'horizontal' as const } };

describe('editor tab actions on pane P', () => {
  it.each([
    ['closing the active middle tab activates the one before', { ...abc, editorPath: '/b' }, (s: AppStateData) => actions.closeEditorTab(s, 'P', '/b'),
      { tabs: ['/a', '/c'], active: '/a', title: 'Editor' }],
    ['closing another tab keeps the active one', { ...abc, editorPath: '/b' }, (s: AppStateData) => actions.closeEditorTab(s, 'P', '/a'),
      { tabs: ['/b', '/c'], active: '/b' }],
    ['closing the active first tab activates the new first', { ...abc, editorPath: '/a' }, (s: AppStateData) => actions.closeEditorTab(s, 'P', '/a'),
      { tabs: ['/b', '/c'], active: '/b' }],
    ['closing down to one tab titles the pane by its file', { editorTabs: ['/x/a.txt', '/b'], editorPath: '/b' }, (s: AppStateData) => actions.closeEditorTab(s, 'P', '/b'),
      { tabs: ['/x/a.txt'], active: '/x/a.txt', title: 'a.txt' }],
    ['closing a file of the split ends it', { ...abc, editorPath: '/a', editorSecondaryPath: '/b', editorSplitDirection: 'horizontal', ...grouped },
      (s: AppStateData) => actions.closeEditorTab(s, 'P', '/b'), { tabs: ['/a', '/c'], secondary: null, direction: null, group: null }],
    ['reorder after a later tab', { ...abc, editorPath: '/a' }, (s: AppStateData) => actions.reorderEditorTab(s, 'P', '/a', '/c', 'after'),
      { tabs: ['/b', '/c', '/a'] }],
    ['reorder before an earlier tab', { ...abc, editorPath: '/a' }, (s: AppStateData) => actions.reorderEditorTab(s, 'P', '/c', '/a', 'before'),
      { tabs: ['/c', '/a', '/b'] }],
    ['reorder before the next tab stays', { ...abc, editorPath: '/a' }, (s: AppStateData) => actions.reorderEditorTab(s, 'P', '/a', '/b', 'before'),
      { tabs: ['/a', '/b', '/c'] }],
    ['splitting the active file to the right puts another tab first', { editorTabs: ['/a', '/b'], editorPath: '/b' },
      (s: AppStateData) => actions.splitEditorViewInPane(s, 'P', '/b', 'right'),
      { active: '/a', secondary: '/b', direction: 'horizontal', group: { primary: '/a', secondary: '/b', direction: 'horizontal' } }],
    ['splitting a single tab shows the file twice', { editorTabs: ['/a'], editorPath: '/a' }, (s: AppStateData) => actions.splitEditorViewInPane(s, 'P', '/a', 'bottom'),
      { active: '/a', secondary: '/a', direction: 'vertical' }],
    ['activating a third file hides the split but keeps its group', { ...abc, editorPath: '/a', editorSecondaryPath: '/b', editorSplitDirection: 'horizontal', ...grouped },
      (s: AppStateData) => actions.activateEditorTab(s, 'P', '/c'), { active: '/c', secondary: null, direction: null, group: grouped.editorSplitGroup }],
    ['activating a file of the group shows the split with it first', { ...abc, editorPath: '/c', ...grouped },
      (s: AppStateData) => actions.activateEditorTab(s, 'P', '/b'),
      { active: '/b', secondary: '/a', direction: 'horizontal', group: { primary: '/b', secondary: '/a', direction: 'horizontal' } }],
    ['ending the split clears it', { ...abc, editorPath: '/a', editorSecondaryPath: '/b', editorSplitDirection: 'horizontal', ...grouped },
      (s: AppStateData) => actions.closeEditorSplitInPane(s, 'P'), { secondary: null, direction: null, group: null }],
  ])('%s', (_name, fields, act, expected) => {
    const s = state({ P: editor(fields as Partial<PaneRuntime>) });
    const change = act(s);
    expect(change).not.toBeNull();
    expect(pick(change?.panes?.P)).toMatchObject(expected);
  });

  it.each([
    ['the last tab cannot be closed', (s: AppStateData) => actions.closeEditorTab(s, 'P', '/a')],
    ['a path that is not open cannot be closed', (s: AppStateData) => actions.closeEditorTab(s, 'Q', '/zzz')],
    ['reordering onto itself', (s: AppStateData) => actions.reorderEditorTab(s, 'Q', '/a', '/a', 'after')],
    ['a tab of another pane is not reordered here', (s: AppStateData) => actions.reorderEditorTab(s, 'Q', '/zzz', '/a', 'after')],
    ['a terminal pane is no editor', (s: AppStateData) => actions.activateEditorTab(s, 'T', '/a')],
    ['a missing pane', (s: AppStateData) => actions.closeEditorSplitInPane(s, 'nope')],
  ])('nothing changes: %s', (_name, act) => {
    const s = state({ P: editor({ editorTabs: ['/a'], editorPath: '/a' }), Q: editor({ editorTabs: ['/a', '/b'], editorPath: '/a' }), T: newPaneState() });
    expect(act(s)).toBeNull();
  });
});

describe('openEditorTab', () => {
  it('adds the file to the focused editor of the host, or only activates it', () => {
    const s = state({ P: editor({ editorTabs: ['/a'], editorPath: '/a', ...grouped, editorSecondaryPath: '/b', editorSplitDirection: 'horizontal' }) }, { focusedPaneId: 'P' });
    const opened = actions.openEditorTab(s, 'h', '/x/b.txt', 'new');
    expect(opened.paneId).toBe('P');
    expect(pick(opened.change?.panes?.P)).toMatchObject({ tabs: ['/a', '/x/b.txt'], active: '/x/b.txt', secondary: null, group: null, title: 'Editor' });
    const again = actions.openEditorTab({ ...s, ...opened.change } as AppStateData, 'h', '/a', 'new');
    expect(pick(again.change?.panes?.P)).toMatchObject({ tabs: ['/a', '/x/b.txt'], active: '/a' });
  });

  it('opens a new editor pane for a host without one, and none at the tab limit', () => {
    const s = state({ P: editor({ hostId: 'other', editorTabs: ['/a'], editorPath: '/a' }) });
    const opened = actions.openEditorTab(s, 'h', '/srv/app.js', 'new');
    expect(opened.paneId).toBe('new');
    expect(opened.change?.tabOrder).toEqual([HOME_PANE_ID, 'P', 'new']);
    expect(opened.change?.panes?.new).toMatchObject({ kind: 'editor', hostId: 'h', editorPath: '/srv/app.js', editorTabs: ['/srv/app.js'], sessionTitle: 'app.js' });
    const full = state(Object.fromEntries(Array.from({ length: MAX_TABS }, (_, i) => [`t${i}`, newPaneState()])));
    expect(actions.openEditorTab(full, 'h', '/a', 'new')).toEqual({ change: null, paneId: null });
  });

  it('a new editor pane opened over a split is shown alone: the hidden split is neither turned nor folded into a drop on it', () => {
    const shown = split('P', 'Q');
    const s = state({ P: newPaneState(), Q: newPaneState() }, { workspaceLayout: shown, workspaceGroups: [{ id: 'g', title: null, layout: shown }], activeWorkspaceId: 'g', focusedPaneId: 'P' });
    const opened = { ...s, ...actions.openEditorTab(s, 'h', '/a', 'E').change } as AppStateData;
    expect(opened).toMatchObject({ focusedPaneId: 'E', workspaceLayout: leaf('E'), activeWorkspaceId: null, workspaceGroups: [{ id: 'g', title: null, layout: shown }] });
    expect(workspace.toggleSplitOrientation(opened)).toBeNull();
    const dropped = workspace.movePaneByDrag(opened, 'Q', 'E', 'right');
    expect(leafOrder('change' in dropped ? dropped.change.workspaceLayout ?? null : null)).toEqual(['E', 'Q']);
  });
});

describe('splitEditorTabToTargetPane', () => {
  const shown = { workspaceLayout: split('P', 'Q'), workspaceGroups: [{ id: 'g', title: null, layout: split('P', 'Q') }], activeWorkspaceId: 'g' };

  it('moves the tab into a new pane below the target over the same session', () => {
    const s = state({ P: editor({ editorTabs: ['/a', '/b'], editorPath: '/b' }), Q: newPaneState() }, shown);
    const change = actions.splitEditorTabToTargetPane(s, 'P', '/b', 'Q', 'bottom', 'N', 'g2');
    expect(pick(change?.panes?.P)).toMatchObject({ tabs: ['/a'], active: '/a' });
    expect(change?.panes?.N).toMatchObject({ kind: 'editor', editorPath: '/b', editorTabs: ['/b'], sessionId: 's', status: 'connected', hostId: 'h' });
    expect(leafOrder(change?.workspaceLayout ?? null)).toEqual(['P', 'Q', 'N']);
    expect(leafOrder(change?.workspaceGroups?.[0].layout ?? null)).toEqual(['P', 'Q', 'N']);
    expect(change?.tabOrder).toEqual([HOME_PANE_ID, 'P', 'N', 'Q']);
    expect(change).toMatchObject({ focusedPaneId: 'N', draggingEditorTab: null });
  });

  it.each([
    ['a four-pane split', { workspaceLayout: { type: 'vertical', top: split('P', 'Q'), bottom: split('x', 'y') } as WorkspaceSplitLayout }, ['/a', '/b']],
    ['a source with one tab', shown, ['/b']],
    ['a target outside the shown split', { ...shown, workspaceLayout: leaf('P') }, ['/a', '/b']],
  ])('refuses %s', (_name, fields, tabs) => {
    const s = state({ P: editor({ editorTabs: tabs, editorPath: '/b' }), Q: newPaneState(), x: newPaneState(), y: newPaneState() }, fields as Partial<AppStateData>);
    expect(actions.splitEditorTabToTargetPane(s, 'P', '/b', 'Q', 'bottom', 'N', 'g2')).toBeNull();
  });
});
