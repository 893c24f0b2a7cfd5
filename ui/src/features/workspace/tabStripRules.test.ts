import { describe, expect, it } from 'vitest';
import { HOME_PANE_ID } from '../../model/paneRecords';
import { leaf } from '../../model/splitLayout';
import { dropSide, stripEntries } from './tabStripRules';

describe('stripEntries', () => {
  const group = { id: 'g', title: null, layout: { type: 'horizontal' as const, left: leaf('a'), right: leaf('b') } };

  it('shows Home, the workspace tab, then the loose tabs', () => {
    const entries = stripEntries([HOME_PANE_ID, 'a', 'b', 'c', 'd'], [group]);
    expect(entries.map((e) => (e.type === 'pane' ? e.paneId : `group ${e.group.id}`))).toEqual([HOME_PANE_ID, 'group g', 'c', 'd']);
  });

  it('without groups every tab in order', () => {
    expect(stripEntries([HOME_PANE_ID, 'c'], []).map((e) => e.type === 'pane' && e.paneId)).toEqual([HOME_PANE_ID, 'c']);
  });

  it.each([
    [10, 'before'],
    [49, 'before'],
    [50, 'after'],
  ] as const)('a drop at x %d is %s', (x, side) => {
    expect(dropSide({ left: 0, width: 100 }, x)).toBe(side);
  });
});
