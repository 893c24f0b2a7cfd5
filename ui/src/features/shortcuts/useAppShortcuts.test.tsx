import { cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { VantrelApi } from '../../types/api';
import { consumePendingSettingsTab } from '../settings/settingsTabRequest';
import { useAppShortcuts, type ShortcutActions } from './useAppShortcuts';

let shortcutListener: ((name: string) => void) | null;
const unsubscribe = vi.fn();

function actions(): ShortcutActions {
  return {
    closeFocusedTab: vi.fn(),
    openNewTabPicker: vi.fn(),
    openSettingsTab: vi.fn(),
    toggleSplitOrientation: vi.fn(),
    toggleAiPanel: vi.fn(),
    toggleCollabPanel: vi.fn(),
    toggleSidebar: vi.fn(),
    cycleFocusedTab: vi.fn(),
  };
}

beforeEach(() => {
  shortcutListener = null;
  window.api = {
    app: {
      onShortcut: (cb: (name: string) => void) => {
        shortcutListener = cb;
        return unsubscribe;
      },
    },
  } as unknown as VantrelApi;
  document.body.innerHTML = '<div class="xterm"><textarea id="terminal"></textarea></div>';
});
afterEach(() => {
  cleanup();
  consumePendingSettingsTab();
});

const keydown = (target: Element, init: KeyboardEventInit) => {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
};

describe('useAppShortcuts', () => {
  it('stops a matched key in the capture phase, before the terminal sees it', () => {
    const given = actions();
    renderHook(() => useAppShortcuts(given));
    const terminal = document.getElementById('terminal')!;
    const reached = vi.fn();
    terminal.addEventListener('keydown', reached);
    const event = keydown(terminal, { key: 'P', code: 'KeyP', ctrlKey: true, shiftKey: true });
    expect(event.defaultPrevented).toBe(true);
    expect(reached).not.toHaveBeenCalled();
    expect(given.openSettingsTab).toHaveBeenCalledTimes(1);
    expect(consumePendingSettingsTab()).toBe('plugins');

    // Plain Control keys go on to the shell.
    const plain = keydown(terminal, { key: 'w', code: 'KeyW', ctrlKey: true });
    expect(plain.defaultPrevented).toBe(false);
    expect(reached).toHaveBeenCalledTimes(1);
    expect(given.closeFocusedTab).not.toHaveBeenCalled();
  });

  it('closes once while the close key is held', () => {
    const given = actions();
    renderHook(() => useAppShortcuts(given));
    const terminal = document.getElementById('terminal')!;
    keydown(terminal, { key: 'W', code: 'KeyW', ctrlKey: true, shiftKey: true });
    for (let i = 0; i < 5; i++) expect(keydown(terminal, { key: 'W', code: 'KeyW', ctrlKey: true, shiftKey: true, repeat: true }).defaultPrevented).toBe(true);
    expect(given.closeFocusedTab).toHaveBeenCalledTimes(1);
  });

  it('hands Control+Tab to the cycle and keeps it from the window\'s other listeners', () => {
    const given = actions();
    renderHook(() => useAppShortcuts(given));
    const other = vi.fn();
    window.addEventListener('keydown', other, true);
    keydown(document.body, { key: 'Tab', code: 'Tab', ctrlKey: true, shiftKey: true });
    window.removeEventListener('keydown', other, true);
    expect(given.cycleFocusedTab).toHaveBeenCalledWith('prev');
    expect(other).not.toHaveBeenCalled();
  });

  it('answers the window\'s "close-tab" event, ignores other names, and lets go on unmount', () => {
    const given = actions();
    const { unmount } = renderHook(() => useAppShortcuts(given));
    shortcutListener?.('close-tab');
    shortcutListener?.('quit');
    expect(given.closeFocusedTab).toHaveBeenCalledTimes(1);
    unmount();
    expect(unsubscribe).toHaveBeenCalled();
    keydown(document.body, { key: ',', code: 'Comma', ctrlKey: true });
    expect(given.openSettingsTab).not.toHaveBeenCalled();
  });
});
