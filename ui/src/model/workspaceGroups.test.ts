import { describe, expect, it } from 'vitest';
import { findWorkspaceGroupForPane, removePaneFromWorkspaceGroups, syncActiveWorkspaceGroup, type WorkspaceGroup } from './workspaceGroups';
import { leaf, type WorkspaceSplitLayout } from './splitLayout';

const row = (left: WorkspaceSplitLayout, right: WorkspaceSplitLayout): WorkspaceSplitLayout => ({ type: 'horizontal', left, right });
const col = (top: WorkspaceSplitLayout, bottom: WorkspaceSplitLayout): WorkspaceSplitLayout => ({ type: 'vertical', top, bottom });

const three: WorkspaceGroup = { id: 'g1', title: 'Three', layout: row(leaf('a'), col(leaf('b'), leaf('c'))) };
const two: WorkspaceGroup = { id: 'g2', title: null, layout: row(leaf('d'), leaf('e')) };
const single: WorkspaceGroup = { id: 'g3', title: 'Solo', layout: leaf('f') };

describe('workspace group functions', () => {
  it('finds the first group holding a pane', () => {
    const duplicate: WorkspaceGroup = { id: 'g4', title: null, layout: row(leaf('b'), leaf('x')) };
    expect(findWorkspaceGroupForPane([three, duplicate], 'b')?.id).toBe('g1');
    expect(findWorkspaceGroupForPane([three, two], 'zzz')).toBeNull();
  });

  it.each([
    ['a group of three keeps two, the split collapsing', 'b', [{ ...three, layout: row(leaf('a'), leaf('c')) }, two, single]],
    ['a group of two is left with one leaf', 'd', [three, { ...two, layout: leaf('e') }, single]],
    ['a group left empty is dropped', 'f', [three, two]],
    ['an unknown pane changes nothing', 'zzz', [three, two, single]],
  ])('removing a pane: %s', (_case, paneId, expected) => {
    expect(removePaneFromWorkspaceGroups([three, two, single], paneId)).toEqual(expected);
  });

  it.each([
    ['no active group', null, leaf('a'), [three]],
    ['no layout', 'g1', null, [three]],
    ['replaces the active group', 'g1', leaf('a'), [{ id: 'g1', title: 'T', layout: leaf('a') }]],
    ['appends a missing active group', 'g9', leaf('q'), [three, { id: 'g9', title: 'T', layout: leaf('q') }]],
  ] as const)('syncing the shown tree: %s', (_case, activeId, layout, expected) => {
    expect(syncActiveWorkspaceGroup([three], activeId, layout, 'T')).toEqual(expected);
  });
});
