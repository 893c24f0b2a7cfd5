import { create } from 'zustand';
import { randomId } from '../lib/randomId';
import type { Host } from '../types/records';
import { HOME_PANE_ID, homePaneInitial, newPaneState, type PaneRuntime } from './paneRecords';
import { readTerminalPreferences, TERMINAL_PREFS_STORAGE_KEY, type TerminalPreferences } from '../features/terminal/terminalPreferences';
import { appAlert } from '../lib/appDialogs';
import { debugLog } from '../lib/debugLog';
import * as workspace from '../features/workspace/workspaceActions';
import { appendWorkspace, restoreWorkspace } from '../features/savedWorkspaces/workspaceLoad';
import * as editorTabs from '../features/editor/editorTabActions';
import { findWorkspaceGroupForPane, syncActiveWorkspaceGroup, type WorkspaceGroup } from '../features/workspace/workspaceGroups';
import {
  containsLeaf,
  leaf,
  leafCount,
  leafOrder,
  type SplitDropZone,
  type WorkspaceSplitLayout,
} from '../features/workspace/splitLayout';

export interface DraggingEditorTab {
  sourcePaneId: string;
  editorPath: string;
}

export interface AppStateData {
  hosts: Host[];
  tabOrder: string[];
  workspaceLayout: WorkspaceSplitLayout | null;
  workspaceGroups: WorkspaceGroup[];
  activeWorkspaceId: string | null;
  panes: Record<string, PaneRuntime>;
  focusedPaneId: string | null;
  draggingPaneId: string | null;
  draggingEditorTab: DraggingEditorTab | null;
  workspaceTabTitle: string | null;
  terminalPrefs: TerminalPreferences;
}

export interface AppActions {
  setHosts(hosts: Host[]): void;
  setPane(paneId: string, fields: Partial<PaneRuntime>): void;
  setFocusedPane(paneId: string): void;
  activateWorkspaceGroup(groupId: string): void;
  setWorkspaceTabTitle(title: string | null): void;
  setDraggingPaneId(paneId: string | null): void;
  setDraggingEditorTab(tab: DraggingEditorTab | null): void;
  setTerminalPrefs(fields: Partial<TerminalPreferences>): void;
  applySessionClosed(sessionId: string): void;
  addTab(): string | null;
  reorderTab(draggedId: string, targetId: string, side: 'before' | 'after'): void;
  detachPaneFromWorkspace(paneId: string): void;
  movePaneByDrag(draggedId: string, targetId: string, zone: SplitDropZone): boolean;
  swapPanesInWorkspace(a: string, b: string): boolean;
  removePane(paneId: string): void;
  toggleSplitOrientation(): void;
  /** Replaces every tab by the snapshot's; throws when it cannot be loaded. */
  restoreWorkspaceFromSnapshot(snapshot: unknown): void;
  /** Adds the snapshot as a new workspace tab; false when it is invalid or does not fit. */
  appendWorkspaceFromSnapshot(snapshot: unknown, title: string | null): boolean;
  openEditorTab(file: { hostId: string; editorPath: string }): string | null;
  activateEditorTab(paneId: string, path: string): void;
  closeEditorTab(paneId: string, path: string): void;
  reorderEditorTab(paneId: string, dragged: string, target: string, side: 'before' | 'after'): void;
  splitEditorViewInPane(paneId: string, path: string, zone: SplitDropZone): void;
  closeEditorSplitInPane(paneId: string): void;
  splitEditorTabToTargetPane(sourceId: string, path: string, targetId: string, zone: SplitDropZone): string | null;
}

export type AppState = AppStateData & AppActions;

export function initialAppState(): AppStateData {
  return {
    hosts: [],
    tabOrder: [HOME_PANE_ID],
    workspaceLayout: null,
    workspaceGroups: [],
    activeWorkspaceId: null,
    panes: { [HOME_PANE_ID]: { ...homePaneInitial } },
    focusedPaneId: HOME_PANE_ID,
    draggingPaneId: null,
    draggingEditorTab: null,
    workspaceTabTitle: null,
    terminalPrefs: readTerminalPreferences(),
  };
}

/** Where focusing a pane leaves the focus, the shown tree and the active group. */
export function focusChange(
  s: Pick<AppStateData, 'panes' | 'workspaceGroups' | 'activeWorkspaceId' | 'workspaceLayout'>,
  paneId: string,
): Partial<AppStateData> | null {
  if (!s.panes[paneId]) return null;
  const group = findWorkspaceGroupForPane(s.workspaceGroups, paneId);
  if (group && group.id !== s.activeWorkspaceId) {
    return { focusedPaneId: paneId, activeWorkspaceId: group.id, workspaceLayout: group.layout, workspaceTabTitle: group.title };
  }
  if (!containsLeaf(s.workspaceLayout, paneId)) {
    return { focusedPaneId: paneId, workspaceLayout: leaf(paneId), activeWorkspaceId: null };
  }
  if (leafCount(s.workspaceLayout) === 1) return { focusedPaneId: paneId, workspaceLayout: leaf(paneId) };
  return { focusedPaneId: paneId };
}

export const useAppStore = create<AppState>()((set, get) => ({
  ...initialAppState(),

  setHosts: (hosts) => set({ hosts }),

  setPane: (paneId, fields) =>
    set((s) => {
      const current = s.panes[paneId];
      if (!current && !s.tabOrder.includes(paneId)) return s;
      return { panes: { ...s.panes, [paneId]: { ...(current ?? newPaneState()), ...fields } } };
    }),

  setFocusedPane: (paneId) =>
    set((s) => focusChange(s, paneId) ?? s),

  activateWorkspaceGroup: (groupId) =>
    set((s) => {
      const group = s.workspaceGroups.find((g) => g.id === groupId);
      if (!group) return s;
      const keepFocus = s.focusedPaneId !== null && containsLeaf(group.layout, s.focusedPaneId);
      return {
        activeWorkspaceId: group.id,
        workspaceLayout: group.layout,
        workspaceTabTitle: group.title,
        focusedPaneId: keepFocus ? s.focusedPaneId : (leafOrder(group.layout)[0] ?? null),
      };
    }),

  setWorkspaceTabTitle: (title) =>
    set((s) => {
      const trimmed = title?.trim() || null;
      return {
        workspaceTabTitle: trimmed,
        workspaceGroups: syncActiveWorkspaceGroup(s.workspaceGroups, s.activeWorkspaceId, s.workspaceLayout, trimmed),
      };
    }),

  setDraggingPaneId: (paneId) => set({ draggingPaneId: paneId }),

  setDraggingEditorTab: (tab) => set({ draggingEditorTab: tab }),

  setTerminalPrefs: (fields) => {
    const merged = { ...get().terminalPrefs, ...fields };
    set({ terminalPrefs: merged });
    window.localStorage.setItem(TERMINAL_PREFS_STORAGE_KEY, JSON.stringify(merged));
  },

  applySessionClosed: (sessionId) =>
    set((s) => {
      if (!sessionId) return s;
      let changed = false;
      const panes: Record<string, PaneRuntime> = {};
      for (const [id, pane] of Object.entries(s.panes)) {
        if (pane.sessionId !== sessionId) {
          panes[id] = pane;
          continue;
        }
        changed = true;
        const { errorMsg: _cleared, ...rest } = pane;
        panes[id] = { ...rest, status: 'idle', sessionId: null };
      }
      return changed ? { panes } : s;
    }),

  addTab: () => {
    const paneId = randomId();
    const change = workspace.addTab(get(), paneId);
    if (!change) return null;
    set(change);
    return paneId;
  },

  reorderTab: (draggedId, targetId, side) => set((s) => workspace.reorderTab(s, draggedId, targetId, side) ?? s),

  detachPaneFromWorkspace: (paneId) => set((s) => workspace.detachPaneFromWorkspace(s, paneId) ?? s),

  movePaneByDrag: (draggedId, targetId, zone) => {
    const before = get();
    const result = workspace.movePaneByDrag(before, draggedId, targetId, zone);
    if ('refused' in result) {
      if (result.refused === 'full') void appAlert(workspace.WORKSPACE_FULL_MESSAGE);
      return false;
    }
    set(result.change);
    debugLog('split', 'movePaneByDrag applied', {
      draggedId,
      targetId,
      zone,
      leavesBefore: leafCount(before.workspaceLayout),
      leavesAfter: leafCount(get().workspaceLayout),
      draggedWasInTree: containsLeaf(before.workspaceLayout, draggedId),
      targetWasInTree: containsLeaf(before.workspaceLayout, targetId),
    });
    return true;
  },

  swapPanesInWorkspace: (a, b) => {
    const change = workspace.swapPanesInWorkspace(get(), a, b);
    if (!change) return false;
    set(change);
    return true;
  },

  removePane: (paneId) => set((s) => workspace.removePane(s, paneId) ?? s),

  toggleSplitOrientation: () => set((s) => workspace.toggleSplitOrientation(s) ?? s),

  restoreWorkspaceFromSnapshot: (snapshot) => set(restoreWorkspace(snapshot)),

  appendWorkspaceFromSnapshot: (snapshot, title) => {
    const change = appendWorkspace(get(), snapshot, title);
    if (!change) return false;
    set(change);
    return true;
  },

  openEditorTab: ({ hostId, editorPath }) => {
    const { change, paneId } = editorTabs.openEditorTab(get(), hostId, editorPath, randomId());
    if (change) set(change);
    return paneId;
  },
  activateEditorTab: (paneId, path) => set((s) => editorTabs.activateEditorTab(s, paneId, path) ?? s),
  closeEditorTab: (paneId, path) => set((s) => editorTabs.closeEditorTab(s, paneId, path) ?? s),
  reorderEditorTab: (paneId, dragged, target, side) => set((s) => editorTabs.reorderEditorTab(s, paneId, dragged, target, side) ?? s),
  splitEditorViewInPane: (paneId, path, zone) => set((s) => editorTabs.splitEditorViewInPane(s, paneId, path, zone) ?? s),
  closeEditorSplitInPane: (paneId) => set((s) => editorTabs.closeEditorSplitInPane(s, paneId) ?? s),
  splitEditorTabToTargetPane: (sourceId, path, targetId, zone) => {
    debugLog('editor-split', 'splitEditorTabToTargetPane called', { sourceId, path, targetId, zone });
    const newPaneId = randomId();
    const change = editorTabs.splitEditorTabToTargetPane(get(), sourceId, path, targetId, zone, newPaneId);
    if (!change) return null;
    set(change);
    debugLog('editor-split', 'splitEditorTabToTargetPane applied', { sourceId, path, targetId, zone, newPaneId });
    return newPaneId;
  },
}));
