import type { WorkspaceGroup } from '../../model/workspaceGroups';
import { containsLeaf } from '../../model/splitLayout';
import { HOME_PANE_ID } from '../../model/paneRecords';

export type StripEntry = { type: 'pane'; paneId: string } | { type: 'group'; group: WorkspaceGroup };

/**
 * The tabs of the strip in order: with groups, Home (when loose), one tab per group, then the
 * other loose tabs; without groups, every tab.
 */
export function stripEntries(tabOrder: readonly string[], groups: readonly WorkspaceGroup[]): StripEntry[] {
  const loose = tabOrder.filter((id) => !groups.some((g) => containsLeaf(g.layout, id)));
  if (groups.length === 0) return loose.map((paneId) => ({ type: 'pane', paneId }));
  const home = loose.includes(HOME_PANE_ID) ? [{ type: 'pane' as const, paneId: HOME_PANE_ID }] : [];
  return [
    ...home,
    ...groups.map((group) => ({ type: 'group' as const, group })),
    ...loose.filter((id) => id !== HOME_PANE_ID).map((paneId) => ({ type: 'pane' as const, paneId })),
  ];
}

/** Which side of a tab a drop at `clientX` lands on. */
export function dropSide(rect: { left: number; width: number }, clientX: number): 'before' | 'after' {
  return clientX < rect.left + rect.width / 2 ? 'before' : 'after';
}
