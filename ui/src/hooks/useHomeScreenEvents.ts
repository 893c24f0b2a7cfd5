import { useEffect, useLayoutEffect, useRef } from 'react';
import type { Host } from '../types/records';

/** What the root component does for each request of the home screen. */
export interface HomeScreenActions {
  addHost?: () => void;
  editHost?: (host: Host) => void;
  deleteHost?: (hostId: string) => void;
  loadWorkspace?: (workspace: unknown) => void;
  openNewTabPicker?: () => void;
  openTerminal?: () => void;
  toggleAi?: () => void;
  openBrowser?: () => void;
  openMarketplace?: () => void;
}

type Listener = (actions: HomeScreenActions, detail: unknown) => void;

/** The home screen's window events, each with how it reaches its action. */
export const HOME_SCREEN_EVENTS: Record<string, Listener> = {
  'vantrel:home:add-host': (a) => a.addHost?.(),
  'vantrel:home:edit-host': (a, detail) => {
    if (detail) a.editHost?.(detail as Host);
  },
  'vantrel:home:delete-host': (a, detail) => {
    if (typeof detail === 'string') a.deleteHost?.(detail);
  },
  'vantrel:home:load-workspace': (a, detail) => {
    if (detail) a.loadWorkspace?.(detail);
  },
  'vantrel:home:open-new-tab-picker': (a) => a.openNewTabPicker?.(),
  'vantrel:home:open-terminal': (a) => a.openTerminal?.(),
  'vantrel:home:toggle-ai': (a) => a.toggleAi?.(),
  'vantrel:home:open-browser': (a) => a.openBrowser?.(),
  'vantrel:home:open-marketplace': (a) => a.openMarketplace?.(),
};

/** Listens on window for the home screen's requests while mounted. */
export function useHomeScreenEvents(actions: HomeScreenActions): void {
  const current = useRef(actions);
  useLayoutEffect(() => {
    current.current = actions;
  });
  useEffect(() => {
    const entries = Object.entries(HOME_SCREEN_EVENTS).map(([name, listener]) => {
      const handle = (event: Event) => listener(current.current, (event as CustomEvent).detail);
      window.addEventListener(name, handle);
      return [name, handle] as const;
    });
    return () => entries.forEach(([name, handle]) => window.removeEventListener(name, handle));
  }, []);
}
