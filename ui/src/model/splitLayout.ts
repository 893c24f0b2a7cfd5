import { MAX_WORKSPACE_PANES } from './paneRecords';

/** A binary split of panes: one pane, two side by side, or two stacked. */
export type WorkspaceSplitLayout =
  | { type: 'leaf'; paneId: string }
  | { type: 'horizontal'; left: WorkspaceSplitLayout; right: WorkspaceSplitLayout }
  | { type: 'vertical'; top: WorkspaceSplitLayout; bottom: WorkspaceSplitLayout };

export function leaf(paneId: string): WorkspaceSplitLayout {
  return { type: 'leaf', paneId };
}

/** Pane ids depth-first: left before right, top before bottom. */
export function leafOrder(tree: WorkspaceSplitLayout | null): string[] {
  if (!tree) return [];
  switch (tree.type) {
    case 'leaf':
      return [tree.paneId];
    case 'horizontal':
      return [...leafOrder(tree.left), ...leafOrder(tree.right)];
    case 'vertical':
      return [...leafOrder(tree.top), ...leafOrder(tree.bottom)];
  }
}

export function leafCount(tree: WorkspaceSplitLayout | null): number {
  return leafOrder(tree).length;
}

export function containsLeaf(tree: WorkspaceSplitLayout | null, paneId: string): boolean {
  return leafOrder(tree).includes(paneId);
}

/** The tree without the pane's leaf; a split left with one side becomes that side. */
export function removingPane(tree: WorkspaceSplitLayout, paneId: string): WorkspaceSplitLayout | null {
  switch (tree.type) {
    case 'leaf':
      return tree.paneId === paneId ? null : tree;
    case 'horizontal': {
      const left = removingPane(tree.left, paneId);
      const right = removingPane(tree.right, paneId);
      if (!left || !right) return left ?? right;
      return left === tree.left && right === tree.right ? tree : { type: 'horizontal', left, right };
    }
    case 'vertical': {
      const top = removingPane(tree.top, paneId);
      const bottom = removingPane(tree.bottom, paneId);
      if (!top || !bottom) return top ?? bottom;
      return top === tree.top && bottom === tree.bottom ? tree : { type: 'vertical', top, bottom };
    }
  }
}

/** A tree of at most one leaf becomes that leaf (or null); larger trees stay as they are. */
export function normalizedAfterRemoval(tree: WorkspaceSplitLayout | null): WorkspaceSplitLayout | null {
  if (!tree) return null;
  const leaves = leafOrder(tree);
  if (leaves.length === 0) return null;
  return leaves.length === 1 ? leaf(leaves[0]) : tree;
}

export type SplitDropZone = 'left' | 'right' | 'top' | 'bottom';

/** The two-leaf split of a target by a new pane on the zone's side. */
export function initialSplit(targetId: string, newId: string, zone: SplitDropZone): WorkspaceSplitLayout {
  return splitWith(leaf(targetId), leaf(newId), zone);
}

function splitWith(target: WorkspaceSplitLayout, added: WorkspaceSplitLayout, zone: SplitDropZone): WorkspaceSplitLayout {
  switch (zone) {
    case 'left':
      return { type: 'horizontal', left: added, right: target };
    case 'right':
      return { type: 'horizontal', left: target, right: added };
    case 'top':
      return { type: 'vertical', top: added, bottom: target };
    case 'bottom':
      return { type: 'vertical', top: target, bottom: added };
  }
}

/** The tree with the target's leaf replaced by `replace(leaf)`; the same tree when the target is absent. */
function mapLeaf(
  tree: WorkspaceSplitLayout,
  targetId: string,
  replace: (target: WorkspaceSplitLayout) => WorkspaceSplitLayout,
): WorkspaceSplitLayout {
  switch (tree.type) {
    case 'leaf':
      return tree.paneId === targetId ? replace(tree) : tree;
    case 'horizontal':
      return { type: 'horizontal', left: mapLeaf(tree.left, targetId, replace), right: mapLeaf(tree.right, targetId, replace) };
    case 'vertical':
      return { type: 'vertical', top: mapLeaf(tree.top, targetId, replace), bottom: mapLeaf(tree.bottom, targetId, replace) };
  }
}

/** The whole tree and a new leaf side by side; null when full or when the pane is already in it. */
export function insertPaneAtRoot(tree: WorkspaceSplitLayout, paneId: string, zone: SplitDropZone): WorkspaceSplitLayout | null {
  if (leafCount(tree) >= MAX_WORKSPACE_PANES || containsLeaf(tree, paneId)) return null;
  return splitWith(tree, leaf(paneId), zone);
}

/** The target's leaf split by the pane; null when full, without the target, or already holding the pane. */
export function insertPaneIntoLeafAt(
  tree: WorkspaceSplitLayout,
  targetId: string,
  paneId: string,
  zone: SplitDropZone,
): WorkspaceSplitLayout | null {
  if (leafCount(tree) >= MAX_WORKSPACE_PANES || !containsLeaf(tree, targetId) || containsLeaf(tree, paneId)) return null;
  return mapLeaf(tree, targetId, (target) => splitWith(target, leaf(paneId), zone));
}

/** The target's leaf split by a whole subtree on the zone's side (merging two groups). */
export function insertTreeIntoLeafAt(
  tree: WorkspaceSplitLayout,
  targetId: string,
  added: WorkspaceSplitLayout,
  zone: SplitDropZone,
): WorkspaceSplitLayout | null {
  if (!containsLeaf(tree, targetId) || leafOrder(added).some((id) => containsLeaf(tree, id))) return null;
  return mapLeaf(tree, targetId, (target) => splitWith(target, added, zone));
}

/** The root turned: side by side becomes stacked (left on top) and back. */
export function rotatedAxisPreservingChildOrder(tree: WorkspaceSplitLayout): WorkspaceSplitLayout {
  switch (tree.type) {
    case 'leaf':
      return tree;
    case 'horizontal':
      return { type: 'vertical', top: tree.left, bottom: tree.right };
    case 'vertical':
      return { type: 'horizontal', left: tree.top, right: tree.bottom };
  }
}

export function swapLeafPaneIds(tree: WorkspaceSplitLayout, a: string, b: string): WorkspaceSplitLayout | null {
  if (a === b || !containsLeaf(tree, a) || !containsLeaf(tree, b)) return null;
  const swap = (node: WorkspaceSplitLayout): WorkspaceSplitLayout => {
    switch (node.type) {
      case 'leaf':
        return node.paneId === a ? leaf(b) : node.paneId === b ? leaf(a) : node;
      case 'horizontal':
        return { type: 'horizontal', left: swap(node.left), right: swap(node.right) };
      case 'vertical':
        return { type: 'vertical', top: swap(node.top), bottom: swap(node.bottom) };
    }
  };
  return swap(tree);
}

/** The dragged leaf taken out and put beside the target on the zone's side. */
export function movePaneInLayout(
  tree: WorkspaceSplitLayout,
  draggedId: string,
  targetId: string,
  zone: SplitDropZone,
): WorkspaceSplitLayout | null {
  if (draggedId === targetId || !containsLeaf(tree, draggedId) || !containsLeaf(tree, targetId)) return null;
  const rest = normalizedAfterRemoval(removingPane(tree, draggedId));
  if (!rest) return null;
  return mapLeaf(rest, targetId, (target) => splitWith(target, leaf(draggedId), zone));
}

/**
 * The side of a pane a drop at `point` lands on: the outer 30 % bands first (left, right, top,
 * bottom), else the nearest edge, ties going in that same order.
 */
export function splitDropZoneFromPoint(point: { x: number; y: number }, size: { width: number; height: number }): SplitDropZone {
  const x = point.x / Math.max(1, size.width);
  const y = point.y / Math.max(1, size.height);
  if (x < 0.3) return 'left';
  if (x > 0.7) return 'right';
  if (y < 0.3) return 'top';
  if (y > 0.7) return 'bottom';
  const distances: [SplitDropZone, number][] = [
    ['left', x],
    ['right', 1 - x],
    ['top', y],
    ['bottom', 1 - y],
  ];
  return distances.reduce((best, entry) => (entry[1] < best[1] ? entry : best))[0];
}
