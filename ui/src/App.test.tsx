import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from './App';
import { regions } from './app/regions';
import { installBrowserApiMock } from './browserApiMock';
import { AI_PANEL_WIDTH_KEY, writePanelWidth } from './lib/aiPanelWidth';
import * as dialogs from './lib/appDialogs';
import { pluginEvents } from './services/pluginEvents';
import { PLUGIN_MARKETPLACE_URL } from './features/browser';
import { HOME_PANE_ID, MAX_TABS, newPaneState } from './model/paneRecords';
import { useAppStore } from './store/useAppStore';
import { initialAppState } from './model/appState';
import { leaf } from './model/splitLayout';
import type { PluginInstallResult } from './types/api';

beforeAll(() => {
  // jsdom has no ResizeObserver; the split's panels only need it to exist.
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
  installBrowserApiMock();
  regions.AIChatPanel = () => <div>assistant</div>;
});

afterAll(() => {
  regions.AIChatPanel = null;
});

const shell = (selector: string) => document.querySelector(selector) as HTMLElement;
const paneHost = (paneId: string) => document.querySelector(`[data-pane-host="${paneId}"]`) as HTMLElement;
const aiToggle = () => screen.getByRole('button', { name: 'Toggle AI Chat' });

describe('App', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
    useAppStore.setState(initialAppState());
  });

  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('starts with the sidebar hidden, the side panels closed and the Home tab shown', () => {
    render(<App />);
    expect(shell('.app').className).toBe('app app--sidebar-hidden app--ai-hidden');
    expect(shell('.app-sidebar-shell').className).toBe('app-sidebar-shell is-closed');
    expect(shell('.app-sidebar-shell').getAttribute('aria-hidden')).toBe('true');
    expect(shell('.app-ai-shell').className).toBe('app-ai-shell is-closed');
    expect(shell('.app-collab-shell').className).toBe('app-collab-shell is-closed');
    expect(shell('.main').className).toBe('main main--full-width');
    expect(paneHost(HOME_PANE_ID).closest('.workspace-single-stack__pane')?.className).toBe('workspace-single-stack__pane is-active');
    expect(screen.getByRole('group', { name: 'Window controls' })).toBeDefined();
  });

  it('keeps the closing assistant mounted for 240 ms and reopens it at the stored width', () => {
    localStorage.setItem(AI_PANEL_WIDTH_KEY, '500');
    render(<App />);
    fireEvent.click(aiToggle());
    expect(shell('.app-ai-shell').className).toBe('app-ai-shell is-open');
    expect(shell('.app-ai-shell').style.width).toBe('500px');
    expect(shell('.app').className).toContain('app--ai-visible');

    fireEvent.click(aiToggle());
    expect(shell('.app-ai-shell').className).toBe('app-ai-shell is-closed');
    act(() => vi.advanceTimersByTime(239));
    expect(screen.queryByText('assistant')).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText('assistant')).toBeNull();

    localStorage.setItem(AI_PANEL_WIDTH_KEY, '9999');
    fireEvent.click(aiToggle());
    expect(shell('.app-ai-shell').style.flexBasis).toBe('760px');
  });

  it('follows the width the open panel writes while its edge is dragged', () => {
    render(<App />);
    fireEvent.click(aiToggle());
    act(() => void writePanelWidth(420));
    expect(shell('.app-ai-shell').style.width).toBe('420px');
    act(() => void writePanelWidth(100));
    expect(shell('.app-ai-shell').style.flexBasis).toBe('280px');
    expect(localStorage.getItem(AI_PANEL_WIDTH_KEY)).toBe('280');
  });

  it('pulses five resize events over 900 ms when the sidebar toggles', () => {
    render(<App />);
    act(() => vi.advanceTimersByTime(1000));
    const resizes = vi.fn();
    window.addEventListener('resize', resizes);
    fireEvent.click(screen.getByRole('button', { name: 'Show sidebar' }));
    expect(shell('.app-sidebar-shell').className).toBe('app-sidebar-shell is-open');
    expect(shell('.main').className).toBe('main main--with-sidebar');
    expect(resizes).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(899));
    expect(resizes).toHaveBeenCalledTimes(4);
    act(() => vi.advanceTimersByTime(1));
    expect(resizes).toHaveBeenCalledTimes(5);
    window.removeEventListener('resize', resizes);
  });

  it('opens the host editor for the home screen', () => {
    render(<App />);
    const host = { id: 'h1', name: 'web', hostname: 'web.lan', port: 22, username: 'ops', authType: 'key' as const };
    act(() => void window.dispatchEvent(new CustomEvent('vantrel:home:edit-host', { detail: host })));
    expect(screen.getByRole('dialog', { name: 'Edit Host' })).toBeDefined();
    expect(screen.getByText('web.lan', { selector: '.host-modal__subtitle' })).toBeDefined();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    act(() => vi.advanceTimersByTime(160));
    expect(screen.queryByRole('dialog')).toBeNull();
    act(() => void window.dispatchEvent(new CustomEvent('vantrel:home:add-host')));
    expect(screen.getByRole('dialog', { name: 'Add Host' })).toBeDefined();
    act(() => void window.dispatchEvent(new CustomEvent('vantrel:home:toggle-ai')));
    expect(shell('.app-ai-shell').className).toBe('app-ai-shell is-open');
  });

  it('opens the marketplace page in a focused browser tab, and nothing at the tab limit', () => {
    const alert = vi.spyOn(dialogs, 'appAlert').mockResolvedValue();
    render(<App />);
    act(() => void window.dispatchEvent(new CustomEvent('vantrel:home:open-marketplace')));
    const s = useAppStore.getState();
    expect(s.tabOrder).toHaveLength(2);
    expect(s.focusedPaneId).toBe(s.tabOrder[1]);
    expect(s.panes[s.tabOrder[1]]).toMatchObject({
      kind: 'browser', hostId: null, browserUrl: PLUGIN_MARKETPLACE_URL, sessionId: null, status: 'idle', sessionTitle: 'Marketplace',
    });
    expect(PLUGIN_MARKETPLACE_URL).toMatch(/^https:\/\//);

    const ids = Array.from({ length: MAX_TABS - 1 }, (_, i) => `t${i}`);
    act(() => useAppStore.setState({ tabOrder: [...s.tabOrder, ...ids], panes: { ...s.panes, ...Object.fromEntries(ids.map((id) => [id, newPaneState()])) } }));
    act(() => void window.dispatchEvent(new CustomEvent('vantrel:home:open-marketplace')));
    expect(useAppStore.getState().tabOrder).toHaveLength(MAX_TABS + 1);
    expect(alert).not.toHaveBeenCalled();
    alert.mockRestore();
  });

  it('shows a split in front of the other tabs while the focus is in it', () => {
    useAppStore.setState({
      tabOrder: [HOME_PANE_ID, 'a', 'b'],
      panes: { ...useAppStore.getState().panes, a: newPaneState(), b: newPaneState() },
      workspaceLayout: { type: 'horizontal', left: leaf('a'), right: leaf('b') },
      focusedPaneId: 'b',
    });
    render(<App />);
    const [splitLayer, stackLayer] = Array.from(document.querySelectorAll('.workspace-layer'));
    expect(splitLayer.className).toBe('workspace-layer is-active');
    expect(splitLayer.contains(paneHost('a')) && splitLayer.contains(paneHost('b'))).toBe(true);
    expect(stackLayer.className).toBe('workspace-layer');
    expect(stackLayer.contains(paneHost(HOME_PANE_ID))).toBe(true);
  });

  it('moves a focus that names no pane to the first tab', () => {
    useAppStore.setState({ focusedPaneId: 'gone' });
    render(<App />);
    expect(useAppStore.getState().focusedPaneId).toBe(HOME_PANE_ID);
  });
});

describe('plugin package drops', () => {
  const results: Record<string, PluginInstallResult> = {
    'new.vtplugin': { success: true },
    'newer.vtplugin': { success: true, updated: true },
    'bad.vtplugin': { success: false, error: 'manifest.json missing' },
  };

  beforeEach(() => {
    useAppStore.setState(initialAppState());
    vi.spyOn(window.api.plugins, 'installFromBuffer').mockImplementation(async (_data, name) => results[name ?? '']);
  });

  afterEach(() => cleanup());

  const drag = (type: 'dragEnter' | 'dragLeave', types: string[]) => fireEvent[type](document, { dataTransfer: { types } });

  it('shows the overlay for a file drag and never for a drag of the app itself', () => {
    render(<App />);
    drag('dragEnter', ['application/x-vantrel-pane-id', 'text/plain']);
    expect(document.querySelector('.plugin-drop-overlay')).toBeNull();
    drag('dragEnter', ['Files']);
    drag('dragEnter', ['Files']);
    expect(screen.getByText('Drop .vtplugin to install plugin')).toBeDefined();
    drag('dragLeave', ['Files']);
    expect(document.querySelector('.plugin-drop-overlay')).not.toBeNull();
    drag('dragLeave', ['Files']);
    expect(document.querySelector('.plugin-drop-overlay')).toBeNull();
  });

  it('installs each dropped package and reports them in one toast', async () => {
    // Spied on the bus: each install refreshes the plugins, which clears the bus's app handlers.
    const emit = vi.spyOn(pluginEvents, 'emit');
    render(<App />);
    drag('dragEnter', ['Files']);
    const files = ['new.vtplugin', 'newer.vtplugin', 'bad.vtplugin', 'notes.txt'].map((name) => new File(['zip'], name));
    fireEvent.drop(document, { dataTransfer: { types: ['Files'], files } });
    // The toast comes once every package was read and installed.
    const toast = await screen.findByRole('alert');
    expect(document.querySelector('.plugin-drop-overlay')).toBeNull();
    expect(vi.mocked(window.api.plugins.installFromBuffer).mock.calls.map(([data, name]) => [Array.from(data as Uint8Array), name])).toEqual([
      [[122, 105, 112], 'new.vtplugin'],
      [[122, 105, 112], 'newer.vtplugin'],
      [[122, 105, 112], 'bad.vtplugin'],
    ]);
    expect(toast.className).toBe('ui-toast ui-toast--error');
    expect(toast.textContent).toContain('Plugins: 1 installed, 1 updated, 1 failed');
    expect(emit.mock.calls.filter(([name]) => name === 'app:plugin-rescan')).toHaveLength(1);
  });

  it('ignores a drop without packages', async () => {
    render(<App />);
    await act(async () => {
      fireEvent.drop(document, { dataTransfer: { types: ['Files'], files: [new File(['x'], 'notes.txt')] } });
    });
    expect(window.api.plugins.installFromBuffer).not.toHaveBeenCalled();
  });
});
