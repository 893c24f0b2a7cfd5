import { useEffect, useLayoutEffect, useRef } from 'react';
import type { CycleDirection } from '../workspace';
import { requestSettingsTab } from '../settings';
import { matchShortcut, type ShortcutAction } from './shortcutRules';

export interface ShortcutActions {
  closeFocusedTab(): void;
  openNewTabPicker(): void;
  openSettingsTab(): void;
  toggleSplitOrientation(): void;
  toggleAiPanel(): void;
  toggleCollabPanel(): void;
  toggleSidebar(): void;
  cycleFocusedTab(direction: CycleDirection): void;
}

function run(action: ShortcutAction, actions: ShortcutActions): void {
  switch (action) {
    case 'closeFocusedTab':
      return actions.closeFocusedTab();
    case 'openNewTabPicker':
      return actions.openNewTabPicker();
    case 'toggleSidebar':
      return actions.toggleSidebar();
    case 'toggleSplitOrientation':
      return actions.toggleSplitOrientation();
    case 'openSettingsTab':
      return actions.openSettingsTab();
    case 'openPluginSettings':
      actions.openSettingsTab();
      return requestSettingsTab('plugins');
    case 'toggleAiPanel':
      return actions.toggleAiPanel();
    case 'toggleCollabPanel':
      return actions.toggleCollabPanel();
    case 'cycleNext':
      return actions.cycleFocusedTab('next');
    case 'cyclePrev':
      return actions.cycleFocusedTab('prev');
    case 'swallow':
      return;
  }
}

/**
 * The window's keyboard shortcuts, caught in the capture phase so that a matched key never
 * reaches the terminal or a field, and the shell window's "shortcut" events (the close-tab key
 * that the window catches before any view).
 */
export function useAppShortcuts(actions: ShortcutActions): void {
  const current = useRef(actions);
  useLayoutEffect(() => {
    current.current = actions;
  });

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const action = matchShortcut(event);
      if (!action) return;
      event.preventDefault();
      event.stopPropagation();
      // Control+Tab is kept from the window's other listeners as well.
      if (event.key === 'Tab' || event.code === 'Tab') event.stopImmediatePropagation();
      run(action, current.current);
    };
    window.addEventListener('keydown', onKeyDown, true);
    const offShortcut = window.api.app.onShortcut((name) => {
      if (name === 'close-tab') current.current.closeFocusedTab();
    });
    return () => {
      window.removeEventListener('keydown', onKeyDown, true);
      offShortcut();
    };
  }, []);
}
