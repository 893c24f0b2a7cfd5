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
