import { containsLeaf, normalizedAfterRemoval, removingPane, type WorkspaceSplitLayout } from './splitLayout';

/** A split of panes that the tab bar shows as one workspace tab. */
export interface WorkspaceGroup {
  id: string;
  title: string | null;
  layout: WorkspaceSplitLayout;
}

export function findWorkspaceGroupForPane(groups: readonly WorkspaceGroup[], paneId: string): WorkspaceGroup | null {
  return groups.find((group) => containsLeaf(group.layout, paneId)) ?? null;
}

/** Writes the shown tree and title back into the active group (appending it when missing). */
export function syncActiveWorkspaceGroup(
  groups: WorkspaceGroup[],
  activeId: string | null,
  layout: WorkspaceSplitLayout | null,
  title: string | null,
): WorkspaceGroup[] {
  if (activeId === null || layout === null) return groups;
  if (!groups.some((group) => group.id === activeId)) return [...groups, { id: activeId, title, layout }];
  return groups.map((group) => (group.id === activeId ? { ...group, title, layout } : group));
}

/** Takes the pane out of every group that holds it; a group left empty is dropped. */
export function removePaneFromWorkspaceGroups(groups: WorkspaceGroup[], paneId: string): WorkspaceGroup[] {
  const result: WorkspaceGroup[] = [];
  for (const group of groups) {
    if (!containsLeaf(group.layout, paneId)) {
      result.push(group);
      continue;
    }
    const layout = normalizedAfterRemoval(removingPane(group.layout, paneId));
    if (layout) result.push({ ...group, layout });
  }
  return result;
}
