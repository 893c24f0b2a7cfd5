import { create } from 'zustand';
import { focusChange, initialAppState, type AppStateData, type DraggingEditorTab } from '../model/appState';
import { newPaneState, type PaneRuntime } from '../model/paneRecords';
import { containsLeaf, leafOrder } from '../model/splitLayout';
import { TERMINAL_PREFS_STORAGE_KEY, type TerminalPreferences } from '../model/terminalPreferences';
import { syncActiveWorkspaceGroup } from '../model/workspaceGroups';
import type { Host } from '../types/records';

// The store holds the shared state and its plain setters; the features' actions (tabs, splits,
// editor tabs, loading a workspace) sit above it and apply their changes with setState.

export interface AppSetters {
  setHosts(hosts: Host[]): void;
  setPane(paneId: string, fields: Partial<PaneRuntime>): void;
  setFocusedPane(paneId: string): void;
  activateWorkspaceGroup(groupId: string): void;
  setWorkspaceTabTitle(title: string | null): void;
  setDraggingPaneId(paneId: string | null): void;
  setDraggingEditorTab(tab: DraggingEditorTab | null): void;
  setTerminalPrefs(fields: Partial<TerminalPreferences>): void;
  applySessionClosed(sessionId: string): void;
}

export type AppState = AppStateData & AppSetters;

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
}));

/** Sets a feature action's change; false when there is none. */
export function applyChange(change: Partial<AppStateData> | null): boolean {
  if (!change) return false;
  useAppStore.setState(change);
  return true;
}
