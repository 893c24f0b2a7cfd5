import { randomId } from '../../lib/randomId';
import { HOME_PANE_ID, homePaneInitial, MAX_TABS } from '../../model/paneRecords';
import type { AppStateData } from '../../model/appState';
import { leafCount, leafOrder } from '../../model/splitLayout';
import { deserializeWorkspaceSnapshot } from './workspaceSnapshot';

// Loading a saved layout as pure changes of the store's state; the store applies them.

type Change = Partial<AppStateData>;

/** The snapshot as a new workspace tab beside the open ones; null when it is invalid or does not fit. */
export function appendWorkspace(s: AppStateData, snapshot: unknown, title: string | null): Change | null {
  let loaded;
  try {
    loaded = deserializeWorkspaceSnapshot(snapshot);
  } catch {
    return null;
  }
  // Every open tab counts here, Home and Settings too.
  if (s.tabOrder.length + loaded.tabOrder.length > MAX_TABS) return null;
  const tabOrder = [...s.tabOrder, ...loaded.tabOrder];
  const home = tabOrder.indexOf(HOME_PANE_ID);
  if (home > 0) tabOrder.unshift(...tabOrder.splice(home, 1));
  const groupTitle = title?.trim() || null;
  const id = randomId();
  return {
    tabOrder,
    panes: { ...s.panes, ...loaded.panes },
    workspaceGroups: [...s.workspaceGroups, { id, title: groupTitle, layout: loaded.workspaceLayout }],
    workspaceLayout: loaded.workspaceLayout,
    activeWorkspaceId: id,
    workspaceTabTitle: groupTitle,
    focusedPaneId: loaded.focusedPaneId,
    draggingPaneId: null,
  };
}

/**
 * The snapshot in place of every tab, behind a fresh Home; throws when it cannot be loaded.
 * Earlier panes are dropped as they are: the caller closes their sessions first.
 */
export function restoreWorkspace(snapshot: unknown): Change {
  const loaded = deserializeWorkspaceSnapshot(snapshot);
  const ids = leafCount(loaded.workspaceLayout) >= 2 ? leafOrder(loaded.workspaceLayout) : loaded.tabOrder;
  const panes: AppStateData['panes'] = { [HOME_PANE_ID]: { ...homePaneInitial } };
  for (const id of ids) panes[id] = loaded.panes[id];
  const id = randomId();
  return {
    tabOrder: [HOME_PANE_ID, ...ids],
    panes,
    workspaceGroups: [{ id, title: null, layout: loaded.workspaceLayout }],
    workspaceLayout: loaded.workspaceLayout,
    activeWorkspaceId: id,
    workspaceTabTitle: null,
    focusedPaneId: loaded.focusedPaneId,
    draggingPaneId: null,
    draggingEditorTab: null,
  };
}
