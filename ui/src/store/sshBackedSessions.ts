import { create } from 'zustand';

/**
 * Session ids that an SSH connection backs (opened by ssh_connect). A terminal pane switched to
 * the file browser keeps its SSH session under the same id; its pane record alone cannot tell.
 */
interface SshBackedSessions {
  ids: ReadonlySet<string>;
  mark(sessionId: string): void;
  forget(sessionId: string): void;
}

export const useSshBackedSessions = create<SshBackedSessions>()((set) => ({
  ids: new Set(),
  mark: (sessionId) => set((s) => (s.ids.has(sessionId) ? s : { ids: new Set(s.ids).add(sessionId) })),
  forget: (sessionId) =>
    set((s) => {
      if (!s.ids.has(sessionId)) return s;
      const ids = new Set(s.ids);
      ids.delete(sessionId);
      return { ids };
    }),
}));
