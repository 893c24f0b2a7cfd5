import { create } from 'zustand';

export interface PaneReconnectState {
  attempts: number;
  /** When the pane's current shell opened (ms since the epoch), or null. */
  shellStartedAt: number | null;
}

interface TerminalPaneState {
  reconnect: Record<string, PaneReconnectState>;
  setReconnect(paneId: string, fields: Partial<PaneReconnectState>): void;
}

const NONE: PaneReconnectState = { attempts: 0, shellStartedAt: null };

/** Terminal state that belongs to a pane rather than to one panel instance. */
export const useTerminalPaneStore = create<TerminalPaneState>()((set) => ({
  reconnect: {},
  setReconnect: (paneId, fields) =>
    set((s) => ({ reconnect: { ...s.reconnect, [paneId]: { ...(s.reconnect[paneId] ?? NONE), ...fields } } })),
}));

export function paneReconnectState(paneId: string): PaneReconnectState {
  return useTerminalPaneStore.getState().reconnect[paneId] ?? NONE;
}
