import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from '../../browserApiMock';
import * as dialogs from '../../lib/appDialogs';
import { HOME_PANE_ID, newPaneState } from '../../model/paneRecords';
import { useAppStore } from '../../store/useAppStore';
import { initialAppState } from '../../model/appState';
import type { Host } from '../../types/records';
import { openSiblingPane } from './paneKindSwitch';
import { leaf, leafOrder, type WorkspaceSplitLayout } from '../../model/splitLayout';

const web: Host = { id: 'h1', name: 'web', hostname: 'web.lan', port: 22, username: 'ops', authType: 'password' };
const h = (left: WorkspaceSplitLayout, right: WorkspaceSplitLayout): WorkspaceSplitLayout => ({ type: 'horizontal', left, right });

/** Home plus the panes of `layout`, all on the host, shown as the active group with `a` focused. */
function splitShown(layout: WorkspaceSplitLayout) {
  const ids = leafOrder(layout);
  useAppStore.setState({
    hosts: [web],
    tabOrder: [HOME_PANE_ID, ...ids],
    panes: { ...initialAppState().panes, ...Object.fromEntries(ids.map((id) => [id, { ...newPaneState(), hostId: 'h1' }])) },
    workspaceLayout: layout,
    workspaceGroups: [{ id: 'g', title: null, layout }],
    activeWorkspaceId: 'g',
    focusedPaneId: 'a',
  });
}

beforeAll(() => installBrowserApiMock());
beforeEach(() => {
  useAppStore.setState(initialAppState());
  vi.spyOn(window.api.creds, 'get').mockResolvedValue({ password: 'pw' });
  vi.spyOn(window.api.ssh, 'connect').mockResolvedValue({ ok: true });
  vi.spyOn(dialogs, 'appAlert').mockResolvedValue();
});
afterEach(() => vi.restoreAllMocks());

describe('openSiblingPane', () => {
  it('puts the sibling beside the pane in its split, which stays the active group', async () => {
    splitShown(h(leaf('a'), leaf('b')));
    await openSiblingPane('a', 'terminal', 'split');
    const s = useAppStore.getState();
    const sibling = s.tabOrder.at(-1)!;
    expect(s.workspaceLayout).toEqual(h(h(leaf('a'), leaf(sibling)), leaf('b')));
    expect(s.workspaceGroups).toEqual([{ id: 'g', title: null, layout: s.workspaceLayout }]);
    expect(s).toMatchObject({ activeWorkspaceId: 'g', focusedPaneId: sibling });
  });

  it('a full split refuses the sibling and stays on screen with its focus', async () => {
    const full = h(h(leaf('a'), leaf('b')), h(leaf('c'), leaf('d')));
    splitShown(full);
    await openSiblingPane('a', 'terminal', 'split');
    const s = useAppStore.getState();
    expect(s.tabOrder).toEqual([HOME_PANE_ID, 'a', 'b', 'c', 'd']);
    expect(s).toMatchObject({ workspaceLayout: full, activeWorkspaceId: 'g', focusedPaneId: 'a' });
    expect(dialogs.appAlert).toHaveBeenCalledWith('This workspace is full (maximum 4 panes).');
  });

  it('a sibling in a new tab is shown alone, with the split no longer active', async () => {
    splitShown(h(leaf('a'), leaf('b')));
    await openSiblingPane('a', 'sftp', 'tab');
    const s = useAppStore.getState();
    const sibling = s.tabOrder.at(-1)!;
    expect(s).toMatchObject({ focusedPaneId: sibling, workspaceLayout: leaf(sibling), activeWorkspaceId: null });
    expect(s.panes[sibling]).toMatchObject({ kind: 'sftp', hostId: 'h1' });
  });
});
