import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from '../../browserApiMock';
import { BROWSER_DEFAULT_URL_STORAGE_KEY } from '../browser/browserSettings';
import { HOME_PANE_ID, homePaneInitial, MAX_TABS, newPaneState } from '../../model/paneRecords';
import { useAppStore } from '../../store/useAppStore';
import { initialAppState } from '../../model/appState';
import type { Host } from '../../types/records';
import type { SavedWorkspaceItem } from '../savedWorkspaces';
import { NewTabPicker } from './NewTabPicker';
import { createBrowserTab, createHostTab } from './tabOpeners';

const alerts = vi.hoisted(() => ({ appAlert: vi.fn(async () => undefined) }));
vi.mock('../../lib/appDialogs', () => alerts);

const local: Host = { id: 'local', name: 'Localhost', hostname: 'localhost', port: 0, username: '', authType: 'local' };
const web: Host = { id: 'h1', name: 'web', hostname: 'web.lan', port: 2222, username: 'ops', authType: 'password' };
const saved: SavedWorkspaceItem = {
  id: 'w1', name: 'Ops', savedAt: '2026-01-01T10:00:00Z',
  snapshot: { version: 1, tabPanes: [{ hostId: 'h1', kind: 'terminal' }], workspaceLayout: { type: 'leaf', slot: 0 } },
};
const handlers = { onCreateHostTab: vi.fn(), onCreateBrowserTab: vi.fn(), onCreateWorkspaceTab: vi.fn(), onClose: vi.fn() };
const picker = (hosts: Host[], items: SavedWorkspaceItem[]) => render(<NewTabPicker hosts={hosts} savedWorkspaces={items} {...handlers} />);
const column = (name: string) => screen.getByRole('region', { name });

beforeAll(() => installBrowserApiMock());
beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  useAppStore.setState(initialAppState());
  Object.values(handlers).forEach((fn) => fn.mockReset());
  alerts.appAlert.mockClear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('NewTabPicker', () => {
  it('lists the browser, the hosts with user@host:port and the saved workspaces', () => {
    picker([local, web], [saved]);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close' }));
    expect(column('Hosts').textContent).toContain('@localhost:22');
    expect(column('Hosts').textContent).toContain('ops@web.lan:2222');
    fireEvent.click(screen.getByText('web'));
    fireEvent.click(screen.getByText('Browser'));
    fireEvent.click(screen.getByText('Ops'));
    expect(handlers.onCreateHostTab).toHaveBeenCalledWith('h1');
    expect(handlers.onCreateBrowserTab).toHaveBeenCalled();
    expect(handlers.onCreateWorkspaceTab).toHaveBeenCalledWith(saved);
    expect(handlers.onClose).not.toHaveBeenCalled();
  });

  it('shows the empty columns', () => {
    picker([], []);
    expect(column('Hosts').querySelectorAll('button')).toHaveLength(0);
    expect(column('Workspaces').textContent).toContain('No workspaces.');
  });

  it.each([
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
    ['the close button', () => fireEvent.click(screen.getByRole('button', { name: 'Close' }))],
    ['a press on the backdrop', () => fireEvent.mouseDown(document.querySelector('.modal-overlay')!)],
  ])('closes on %s after its animation', (_, close) => {
    picker([web], []);
    close();
    expect(document.querySelector('.modal-overlay--closing')).not.toBeNull();
    expect(handlers.onClose).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(160));
    expect(handlers.onClose).toHaveBeenCalledTimes(1);
  });

  it('stays open for a press inside the dialog', () => {
    picker([web], []);
    fireEvent.mouseDown(screen.getByRole('dialog'));
    act(() => vi.advanceTimersByTime(500));
    expect(handlers.onClose).not.toHaveBeenCalled();
  });
});

describe('the picker choices', () => {
  it('opens a browser tab at the default address, focused', () => {
    localStorage.setItem(BROWSER_DEFAULT_URL_STORAGE_KEY, 'https://start.example.org/');
    expect(createBrowserTab()).toBe(true);
    const s = useAppStore.getState();
    expect(s.panes[s.focusedPaneId!]).toMatchObject({ kind: 'browser', hostId: null, browserUrl: 'https://start.example.org/', sessionTitle: 'Browser', status: 'idle' });
  });

  it('refuses a host or browser tab past ten resource tabs with the alert', () => {
    const ids = Array.from({ length: MAX_TABS }, (_, i) => `t${i}`);
    useAppStore.setState({
      tabOrder: [HOME_PANE_ID, ...ids],
      panes: { [HOME_PANE_ID]: { ...homePaneInitial }, ...Object.fromEntries(ids.map((id) => [id, newPaneState()])) },
    });
    expect(createHostTab('h1')).toBe(false);
    expect(createBrowserTab()).toBe(false);
    expect(alerts.appAlert.mock.calls).toEqual([['Maximum sessions reached (10).'], ['Maximum sessions reached (10).']]);
    expect(useAppStore.getState().tabOrder).toHaveLength(MAX_TABS + 1);
  });
});
