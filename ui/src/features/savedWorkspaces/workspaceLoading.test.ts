import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from '../../browserApiMock';
import { HOME_PANE_ID, homePaneInitial, newPaneState } from '../../model/paneRecords';
import { useAppStore } from '../../store/useAppStore';
import { initialAppState } from '../../model/appState';
import { documentKey, useEditorDocuments } from '../editor/editorDocuments';
import { leafOrder } from '../../model/splitLayout';
import type { SavedWorkspaceItem } from './savedWorkspacesStorage';
import { createWorkspaceTab, loadSavedWorkspace, replaceConfirmBody } from './workspaceLoading';
import type { WorkspaceSnapshot } from './workspaceSnapshot';
import { eventually } from '../../test/conditionBounds';

const feedback = vi.hoisted(() => ({ pushToast: vi.fn(), requestConfirm: vi.fn() }));
vi.mock('../../lib/uiFeedback', () => feedback);

const terminals = (n: number) => Array.from({ length: n }, (_, i) => ({ hostId: `h${i}`, kind: 'terminal' as const }));
const pair: WorkspaceSnapshot = {
  version: 1,
  tabPanes: terminals(2),
  workspaceLayout: { type: 'horizontal', left: { type: 'leaf', slot: 0 }, right: { type: 'leaf', slot: 1 } },
};
const item = (snapshot: unknown, name = 'Ops'): SavedWorkspaceItem =>
  ({ id: 'w1', name, savedAt: '2026-01-01T00:00:00Z', snapshot }) as SavedWorkspaceItem;

/** Home (renamed) plus `n` terminal tabs, the first `sessions` of them connected. */
function openTabs(n: number, sessions = 0) {
  const ids = Array.from({ length: n }, (_, i) => `t${i}`);
  useAppStore.setState({
    ...initialAppState(),
    tabOrder: [HOME_PANE_ID, ...ids],
    panes: {
      [HOME_PANE_ID]: { ...homePaneInitial, sessionTitle: 'My desk' },
      ...Object.fromEntries(ids.map((id, i) => [id, { ...newPaneState(), ...(i < sessions ? { sessionId: `s${i}`, status: 'connected' as const } : {}) }])),
    },
  });
}

beforeAll(() => installBrowserApiMock());
beforeEach(() => {
  localStorage.clear();
  feedback.pushToast.mockReset();
  feedback.requestConfirm.mockReset();
  vi.spyOn(window.api.ssh, 'disconnect').mockResolvedValue(true);
});

describe('loading a saved workspace', () => {
  it('appends it as a named workspace tab when all tabs fit (8 open + 2 = 10)', async () => {
    openTabs(7);
    await loadSavedWorkspace(item(pair, ' Ops '));
    const s = useAppStore.getState();
    expect(s.tabOrder).toHaveLength(10);
    expect(s.workspaceGroups.at(-1)).toMatchObject({ title: 'Ops', layout: s.workspaceLayout });
    expect(s.focusedPaneId).toBe(leafOrder(s.workspaceLayout)[0]);
    expect(Object.values(s.panes).filter((p) => p.hostId === 'h1')).toEqual([expect.objectContaining({ status: 'idle', sessionId: null })]);
    expect(feedback.requestConfirm).not.toHaveBeenCalled();
    expect(feedback.pushToast).toHaveBeenCalledWith('Loaded "Ops".', { tone: 'success' });
  });

  it.each([
    [0, 'Maximum 4 panes reached. The current layout will be replaced.'],
    [1, 'Maximum 4 panes reached. 1 active session will be closed.'],
    [3, 'Maximum 4 panes reached. 3 active sessions will be closed.'],
  ])('asks before replacing a layout it does not fit (%i sessions)', (n, body) => {
    expect(replaceConfirmBody(n)).toBe(body);
  });

  it('replaces the layout after confirmation (9 open + 2 > 10): sessions closed, fresh Home first', async () => {
    openTabs(8, 2);
    feedback.requestConfirm.mockResolvedValue(true);
    await loadSavedWorkspace(item(pair));
    expect(feedback.requestConfirm).toHaveBeenCalledWith(expect.objectContaining({ title: 'Replace current layout?', body: replaceConfirmBody(2), confirmLabel: 'Replace', destructive: true }));
    expect(window.api.ssh.disconnect).toHaveBeenCalledTimes(2);
    const s = useAppStore.getState();
    expect(s.tabOrder).toEqual([HOME_PANE_ID, ...leafOrder(s.workspaceLayout)]);
    expect(s.panes[HOME_PANE_ID]).toEqual(homePaneInitial);
    expect(s.workspaceGroups).toEqual([{ id: s.activeWorkspaceId, title: null, layout: s.workspaceLayout }]);
    expect(feedback.pushToast).toHaveBeenCalledWith('Restored "Ops".', { tone: 'success' });
  });

  it('leaves everything as it was when the replacement is cancelled', async () => {
    openTabs(8, 1);
    const before = useAppStore.getState();
    feedback.requestConfirm.mockResolvedValue(false);
    await loadSavedWorkspace(item(pair));
    expect(useAppStore.getState().panes).toBe(before.panes);
    expect(window.api.ssh.disconnect).not.toHaveBeenCalled();
  });

  it('keeps the layout when an unsaved editor file is kept open at "Save changes to a.txt?"', async () => {
    openTabs(8, 1);
    useAppStore.getState().setPane('t1', { kind: 'editor', sessionId: 's9', status: 'connected', editorPath: '/srv/a.txt', editorTabs: ['/srv/a.txt'] });
    useEditorDocuments.setState({ documents: { [documentKey('t1', '/srv/a.txt')]: { value: 'edited', savedValue: 'saved', dirty: true, revision: 0, loading: false, saving: false, readError: null, lossy: false, readToken: 0, sessionId: 's9' } } });
    const before = useAppStore.getState();
    feedback.requestConfirm.mockResolvedValue(true);
    const loading = loadSavedWorkspace(item(pair));
    await eventually(() => expect(document.querySelector('.editor-save-prompt')?.textContent).toContain('Save changes to a.txt?'));
    document.querySelector<HTMLButtonElement>('.editor-save-prompt__button--cancel')?.click();
    await loading;
    expect(useAppStore.getState().panes).toBe(before.panes);
    expect(window.api.ssh.disconnect).not.toHaveBeenCalled();
  });

  it('refuses a snapshot it cannot load before asking or closing any session, and says why', async () => {
    openTabs(2, 2);
    const before = useAppStore.getState();
    await loadSavedWorkspace(item({ ...pair, tabPanes: terminals(6) }));
    expect(feedback.requestConfirm).not.toHaveBeenCalled();
    expect(window.api.ssh.disconnect).not.toHaveBeenCalled();
    expect(useAppStore.getState().panes).toBe(before.panes);
    expect(feedback.pushToast).toHaveBeenCalledWith('"Ops" cannot be opened: Workspace snapshot has too many panes', { tone: 'error' });
  });

  it('restores a one-leaf tree with all its slots as tabs', async () => {
    openTabs(9);
    feedback.requestConfirm.mockResolvedValue(true);
    await loadSavedWorkspace(item({ version: 1, tabPanes: terminals(2), workspaceLayout: { type: 'leaf', slot: 1 } }));
    const s = useAppStore.getState();
    expect(s.tabOrder).toHaveLength(3);
    expect(s.panes[s.focusedPaneId!].hostId).toBe('h1');
  });
});

describe('opening a saved workspace from the picker', () => {
  it('opens it when it fits and warns otherwise', () => {
    openTabs(7);
    expect(createWorkspaceTab(item(pair))).toBe(true);
    expect(useAppStore.getState().tabOrder).toHaveLength(10);
    expect(createWorkspaceTab(item(pair))).toBe(false);
    expect(feedback.pushToast).toHaveBeenCalledWith('Maximum 4 panes reached.', { tone: 'warning' });
    expect(useAppStore.getState().tabOrder).toHaveLength(10);
  });
});
