import { describe, expect, it } from 'vitest';
import {
  insertPaneAtRoot,
  insertPaneIntoLeafAt,
  leaf,
  leafOrder,
  movePaneInLayout,
  normalizedAfterRemoval,
  removingPane,
  rotatedAxisPreservingChildOrder,
  splitDropZoneFromPoint,
  swapLeafPaneIds,
  type WorkspaceSplitLayout,
} from './splitLayout';

const h = (left: WorkspaceSplitLayout, right: WorkspaceSplitLayout): WorkspaceSplitLayout => ({ type: 'horizontal', left, right });
const v = (top: WorkspaceSplitLayout, bottom: WorkspaceSplitLayout): WorkspaceSplitLayout => ({ type: 'vertical', top, bottom });
const [a, b, c, d] = ['a', 'b', 'c', 'd'].map(leaf);
const four = h(v(a, b), v(c, d));

describe('splitDropZoneFromPoint', () => {
  it.each([
    [10, 50, 100, 100, 'left'],
    [90, 50, 100, 100, 'right'],
    [50, 10, 100, 100, 'top'],
    [50, 90, 100, 100, 'bottom'],
    [10, 10, 100, 100, 'left'],
    [90, 90, 100, 100, 'right'],
    [50, 50, 100, 100, 'left'],
    [40, 50, 100, 100, 'left'],
    [60, 50, 100, 100, 'right'],
    [50, 35, 100, 100, 'top'],
    [50, 65, 100, 100, 'bottom'],
    [0, 0, 0, 0, 'left'],
    [1, 0.5, 0, 0, 'right'],
  ] as const)('(%d, %d) in %d x %d is %s', (x, y, width, height, zone) => {
    expect(splitDropZoneFromPoint({ x, y }, { width, height })).toBe(zone);
  });
});

describe('tree operations', () => {
  it.each([
    ['insertPaneAtRoot left', insertPaneAtRoot(h(a, b), 'c', 'left'), h(c, h(a, b))],
    ['insertPaneAtRoot bottom', insertPaneAtRoot(h(a, b), 'c', 'bottom'), v(h(a, b), c)],
    ['insertPaneAtRoot refuses a fifth pane', insertPaneAtRoot(four, 'e', 'left'), null],
    ['insertPaneAtRoot refuses a pane already there', insertPaneAtRoot(h(a, b), 'a', 'left'), null],
    ['insertPaneIntoLeafAt top', insertPaneIntoLeafAt(h(a, b), 'b', 'c', 'top'), h(a, v(c, b))],
    ['insertPaneIntoLeafAt without the target', insertPaneIntoLeafAt(h(a, b), 'x', 'c', 'top'), null],
    ['insertPaneIntoLeafAt when full', insertPaneIntoLeafAt(four, 'a', 'e', 'top'), null],
    ['removingPane collapses the emptied side', removingPane(h(v(a, b), c), 'a'), h(b, c)],
    ['removingPane of the last leaf', removingPane(a, 'a'), null],
    ['normalizedAfterRemoval of one leaf', normalizedAfterRemoval(a), a],
    ['rotate side by side', rotatedAxisPreservingChildOrder(h(a, v(b, c))), v(a, v(b, c))],
    ['rotate stacked', rotatedAxisPreservingChildOrder(v(a, b)), h(a, b)],
    ['swap', swapLeafPaneIds(h(a, v(b, c)), 'a', 'c'), h(c, v(b, a))],
    ['swap with itself', swapLeafPaneIds(h(a, b), 'a', 'a'), null],
    ['swap with a missing pane', swapLeafPaneIds(h(a, b), 'a', 'x'), null],
    ['move within the tree', movePaneInLayout(h(a, v(b, c)), 'a', 'c', 'bottom'), v(b, v(c, a))],
    ['move onto itself', movePaneInLayout(h(a, b), 'a', 'a', 'left'), null],
    ['move leaving nothing', movePaneInLayout(a, 'a', 'a', 'left'), null],
  ])('%s', (_case, result, expected) => {
    expect(result).toEqual(expected);
  });

  it('keeps leaf order depth-first, left before right and top before bottom', () => {
    expect(leafOrder(four)).toEqual(['a', 'b', 'c', 'd']);
    expect(leafOrder(null)).toEqual([]);
  });
});
