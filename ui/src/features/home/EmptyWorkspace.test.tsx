import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from '../../browserApiMock';
import { LOCALHOST_HOST_ID } from '../../model/localHost';
import { HOME_PANE_ID, homePaneInitial, MAX_TABS, newPaneState } from '../../model/paneRecords';
import { type PaneKind } from '../../types/records';
import { useAppStore } from '../../store/useAppStore';
import { initialAppState } from '../../model/appState';
import type { Host } from '../../types/records';
import { appendSavedWorkspace, readSavedWorkspaces } from '../savedWorkspaces/savedWorkspacesStorage';
import { EmptyWorkspace } from './EmptyWorkspace';

const local: Host = { id: LOCALHOST_HOST_ID, name: 'Localhost', hostname: 'localhost', port: 22, username: 'me', authType: 'local' };
const web: Host = { id: 'h1', name: 'web', hostname: 'web.lan', port: 22, username: 'ops', authType: 'password', tags: ['prod', 'eu', 'db'] };

/** Home plus tabs of the given kinds. */
function withTabs(kinds: PaneKind[]) {
  const ids = kinds.map((_, i) => `p${i}`);
  useAppStore.setState({
    tabOrder: [HOME_PANE_ID, ...ids],
    panes: { [HOME_PANE_ID]: { ...homePaneInitial }, ...Object.fromEntries(ids.map((id, i) => [id, { ...newPaneState(), kind: kinds[i] }])) },
  });
}

const events: string[] = [];
const onSelectHost = vi.fn();
const onRequestNewTab = vi.fn();
const screenOf = () => render(<EmptyWorkspace onRequestNewTab={onRequestNewTab} onSelectHost={onSelectHost} onOpenSettings={() => undefined} />);
const record = (event: Event) => events.push(`${event.type} ${JSON.stringify((event as CustomEvent).detail ?? null)}`);
const EVENTS = ['vantrel:home:add-host', 'vantrel:home:edit-host', 'vantrel:home:delete-host', 'vantrel:home:load-workspace'];

beforeAll(() => installBrowserApiMock());
beforeEach(() => {
  localStorage.clear();
  useAppStore.setState({ ...initialAppState(), hosts: [local, web] });
  events.length = 0;
  onSelectHost.mockReset();
  onRequestNewTab.mockReset();
  EVENTS.forEach((name) => window.addEventListener(name, record));
});
afterEach(() => {
  cleanup();
  EVENTS.forEach((name) => window.removeEventListener(name, record));
});

describe('EmptyWorkspace', () => {
  it('shows a card per host with its first two tags, and opens a host on click, Enter and Space', () => {
    screenOf();
    const card = screen.getByRole('button', { name: 'Connect to web' });
    expect(card.closest('.os-host-icon')!.querySelector('.os-host-icon__host')!.textContent).toBe('web.lan');
    expect([...card.closest('.os-host-icon')!.querySelectorAll('.os-host-icon__tag')].map((t) => t.textContent)).toEqual(['prod', 'eu']);
    expect(screen.getByRole('button', { name: 'Connect to Localhost' }).closest('.os-host-icon')!.textContent).toContain('localhost');
    fireEvent.click(card);
    fireEvent.keyDown(card, { key: 'Enter' });
    fireEvent.keyDown(card, { key: ' ' });
    expect(onSelectHost.mock.calls).toEqual([['h1'], ['h1'], ['h1']]);
    fireEvent.click(screen.getByRole('button', { name: 'Add host' }));
    expect(events).toEqual(['vantrel:home:add-host null']);
  });

  it.each([
    ['ten resource tabs', Array<PaneKind>(MAX_TABS).fill('terminal'), false],
    ['nine resource tabs and a settings tab', [...Array<PaneKind>(MAX_TABS - 1).fill('sftp'), 'settings' as PaneKind], true],
  ])('with %s, a host opens only below the limit', (_, kinds, opens) => {
    withTabs(kinds);
    screenOf();
    fireEvent.click(screen.getByRole('button', { name: 'Connect to web' }));
    fireEvent.contextMenu(screen.getByRole('button', { name: 'Connect to web' }), { clientX: 5, clientY: 5 });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Open in new tab' }));
    expect(onSelectHost).toHaveBeenCalledTimes(opens ? 2 : 0);
    expect((screen.getByRole('button', { name: 'New tab' }) as HTMLButtonElement).disabled).toBe(!opens);
  });

  it('offers Delete for SSH hosts only, and keeps the menu inside the window', () => {
    screenOf();
    fireEvent.contextMenu(screen.getByRole('button', { name: 'Connect to Localhost' }), { clientX: window.innerWidth, clientY: window.innerHeight });
    const menu = screen.getByRole('menu');
    expect(menu.style.left).toBe(`${window.innerWidth - 200}px`);
    expect(menu.style.top).toBe(`${window.innerHeight - 140}px`);
    expect(screen.queryByRole('menuitem', { name: 'Delete' })).toBeNull();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.contextMenu(screen.getByRole('button', { name: 'Connect to web' }), { clientX: 1, clientY: 1 });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete' }));
    expect(events).toEqual(['vantrel:home:delete-host "h1"']);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('says when there are no hosts, and lists saved workspaces as they change', () => {
    useAppStore.setState({ hosts: [] });
    screenOf();
    expect(screen.getByText('No hosts yet')).toBeTruthy();
    expect(screen.getByText('Click the + to add your first server.')).toBeTruthy();
    expect(screen.queryByText('Workspaces')).toBeNull();
    act(() => void appendSavedWorkspace('Ops', { version: 1, tabPanes: [{ hostId: 'h1', kind: 'terminal' }], workspaceLayout: { type: 'leaf', slot: 0 } }));
    const card = screen.getByRole('button', { name: 'Open workspace Ops' });
    expect(card.closest('.os-host-icon')!.textContent).toContain('1 pane');
    fireEvent.click(card);
    expect(events[0]).toMatch(/^vantrel:home:load-workspace \{"id":/);
    fireEvent.contextMenu(card, { clientX: 1, clientY: 1 });
    act(() => fireEvent.click(screen.getByRole('menuitem', { name: 'Delete' })));
    expect(screen.queryByRole('button', { name: 'Open workspace Ops' })).toBeNull();
  });

  it('edits a saved workspace in its details dialog and writes only on Save', () => {
    appendSavedWorkspace('Ops', {
      version: 1,
      tabPanes: [{ hostId: 'h1', kind: 'terminal' }, { hostId: 'gone', kind: 'sftp' }],
      workspaceLayout: { type: 'horizontal', left: { type: 'leaf', slot: 0 }, right: { type: 'leaf', slot: 1 } },
    });
    screenOf();
    fireEvent.contextMenu(screen.getByRole('button', { name: 'Open workspace Ops' }), { clientX: 1, clientY: 1 });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Edit' }));
    const dialog = screen.getByRole('dialog', { name: 'Workspace details' });
    expect(dialog.textContent).toContain('web (ops@web.lan:22)');
    expect(dialog.textContent).toContain('gone');
    expect(dialog.textContent).toContain('layout: horizontal');
    fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), { target: { value: 'Ops 2' } });
    fireEvent.click(screen.getAllByRole('button', { name: 'Remove' })[0]);
    expect((screen.getByRole('button', { name: 'Remove' }) as HTMLButtonElement).disabled).toBe(true);
    expect(readSavedWorkspaces()[0].snapshot.tabPanes).toHaveLength(2);
    act(() => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    const [saved] = readSavedWorkspaces();
    expect(saved.name).toBe('Ops 2');
    expect(saved.snapshot.tabPanes).toEqual([{ hostId: 'gone', kind: 'sftp' }]);
    expect(saved.snapshot.workspaceLayout).toEqual({ type: 'leaf', slot: 0 });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
