import { describe, expect, it } from 'vitest';
import { HOME_PANE_ID, homePaneInitial, newPaneState, type PaneRuntime } from '../../model/paneRecords';
import { leaf, leafOrder, type WorkspaceSplitLayout } from '../../model/splitLayout';
import {
  captureWorkspaceSnapshot,
  deserializeWorkspaceSnapshot,
  removePaneFromWorkspaceSnapshot,
  type SerializedLayout,
  type WorkspaceSnapshot,
} from './workspaceSnapshot';

const h = (left: WorkspaceSplitLayout, right: WorkspaceSplitLayout): WorkspaceSplitLayout => ({ type: 'horizontal', left, right });
const v = (top: WorkspaceSplitLayout, bottom: WorkspaceSplitLayout): WorkspaceSplitLayout => ({ type: 'vertical', top, bottom });
const slot = (n: number): SerializedLayout => ({ type: 'leaf', slot: n });
const sh = (left: SerializedLayout, right: SerializedLayout): SerializedLayout => ({ type: 'horizontal', left, right });
const sv = (top: SerializedLayout, bottom: SerializedLayout): SerializedLayout => ({ type: 'vertical', top, bottom });
const terminal = (hostId: string | null = 'h1') => ({ hostId, kind: 'terminal' as const });
const snap = (tabPanes: unknown[], workspaceLayout: unknown = slot(0), version: unknown = 1) => ({ version, tabPanes, workspaceLayout });

describe('captureWorkspaceSnapshot', () => {
  const panes: Record<string, PaneRuntime> = {
    [HOME_PANE_ID]: { ...homePaneInitial },
    A: { ...newPaneState(), hostId: 'h1', sessionId: 's1', status: 'connected', shellTitle: 'vim', sessionTitle: 'Build' },
    B: { ...newPaneState(), hostId: 'h2', kind: 'sftp', workspacePath: '/var/www' },
    C: { ...newPaneState(), hostId: null, kind: 'browser', browserUrl: 'https://example.org/' },
  };

  it('stores the leaves as slots in the given order, without sessions, titles of the shell or Home', () => {
    const s = captureWorkspaceSnapshot(panes, [HOME_PANE_ID, 'A', 'B', 'C'], h(leaf('A'), v(leaf('B'), leaf('C'))));
    expect(s.workspaceLayout).toEqual(sh(slot(0), sv(slot(1), slot(2))));
    expect(s.tabPanes.map((p) => [p.hostId, p.kind])).toEqual([['h1', 'terminal'], ['h2', 'sftp'], [null, 'browser']]);
    expect(s.tabPanes[0]).toEqual({
      hostId: 'h1', kind: 'terminal', browserUrl: null, workspacePath: null, editorPath: null, editorTabs: null,
      editorSecondaryPath: null, editorSplitDirection: null, sessionTitle: 'Build',
    });
    expect(s.tabPanes[1].workspacePath).toBe('/var/www');
    expect(s.tabPanes[2].browserUrl).toBe('https://example.org/');
  });

  it('refuses a tree whose leaf is not among the ids, Home included', () => {
    expect(() => captureWorkspaceSnapshot(panes, ['A'], h(leaf('A'), leaf('B')))).toThrow('Workspace layout references a pane not in tab order');
    expect(() => captureWorkspaceSnapshot(panes, [HOME_PANE_ID], leaf(HOME_PANE_ID))).toThrow('Workspace layout references a pane not in tab order');
  });
});

describe('deserializeWorkspaceSnapshot', () => {
  it.each([
    ['not an object', 'text', /^Invalid workspace snapshot: /],
    ['no slots', snap([]), /^Invalid workspace snapshot: /],
    ['eleven slots', snap(Array.from({ length: 11 }, () => terminal())), /^Invalid workspace snapshot: /],
    ['an unknown kind', snap([{ hostId: null, kind: 'chat' }]), /^Invalid workspace snapshot: /],
    ['a missing hostId', snap([{ kind: 'terminal' }]), /^Invalid workspace snapshot: /],
    ['a negative slot number', snap([terminal()], slot(-1)), /^Invalid workspace snapshot: /],
    ['a tree of unknown type', snap([terminal()], { type: 'grid' }), /^Invalid workspace snapshot: /],
    ['version 2', snap([terminal()], slot(0), 2), /^Unsupported workspace snapshot version: 2$/],
    ['only Home', snap([{ hostId: null, kind: 'home' }]), /^Workspace snapshot has no panes$/],
    ['five panes', snap(Array.from({ length: 5 }, () => terminal())), /^Workspace snapshot has too many panes$/],
    ['a leaf without its slot', snap([terminal()], sh(slot(0), slot(3))), /^Invalid workspace snapshot: missing pane for slot 3$/],
  ])('refuses %s', (_, input, message) => {
    expect(() => deserializeWorkspaceSnapshot(input)).toThrow(message);
  });

  it('gives every slot a new idle pane and rebuilds the tree over them', () => {
    const input = snap(
      [terminal('h1'), { hostId: 'h2', kind: 'sftp', workspacePath: '/srv' }, { hostId: null, kind: 'settings', extra: 1 }],
      sh(slot(0), sv(slot(1), slot(2))),
    );
    const out = deserializeWorkspaceSnapshot(input);
    const [a, b, c] = out.tabOrder;
    expect(new Set(out.tabOrder).size).toBe(3);
    expect(out.workspaceLayout).toEqual(h(leaf(a), v(leaf(b), leaf(c))));
    expect(out.focusedPaneId).toBe(a);
    expect(out.panes[a]).toMatchObject({ hostId: 'h1', kind: 'terminal', sessionId: null, status: 'idle', workspacePath: null });
    expect(out.panes[b]).toMatchObject({ hostId: 'h2', kind: 'sftp', workspacePath: '/srv' });
    expect(out.panes[c]).not.toHaveProperty('extra');
  });

  it('drops a Home slot written by an older version, and its leaf with it', () => {
    const out = deserializeWorkspaceSnapshot(snap([{ hostId: null, kind: 'home' }, terminal('h1'), terminal('h2')], sh(slot(0), sv(slot(1), slot(2)))));
    expect(out.tabOrder).toHaveLength(2);
    expect(leafOrder(out.workspaceLayout)).toEqual(out.tabOrder);
    expect(out.workspaceLayout.type).toBe('vertical');
  });
});

describe('removePaneFromWorkspaceSnapshot', () => {
  const three: WorkspaceSnapshot = { version: 1, tabPanes: [terminal('A'), terminal('B'), terminal('C')], workspaceLayout: sh(slot(0), sv(slot(1), slot(2))) };

  it.each([
    [0, ['B', 'C'], sv(slot(0), slot(1))],
    [1, ['A', 'C'], sh(slot(0), slot(1))],
    [2, ['A', 'B'], sh(slot(0), slot(1))],
  ])('removes slot %i and renumbers the rest', (index, hosts, tree) => {
    const out = removePaneFromWorkspaceSnapshot(three, index);
    expect(out.tabPanes.map((p) => p.hostId)).toEqual(hosts);
    expect(out.workspaceLayout).toEqual(tree);
  });

  it.each([
    [three, 3, 'Invalid pane index: 3'],
    [three, -1, 'Invalid pane index: -1'],
    [{ ...three, tabPanes: [terminal('A')], workspaceLayout: slot(0) }, 0, 'Workspace must keep at least one pane'],
    [{ ...three, tabPanes: [terminal('A'), terminal('B')], workspaceLayout: slot(0) }, 0, 'Workspace layout became empty'],
  ])('refuses: %#', (snapshot, index, message) => {
    expect(() => removePaneFromWorkspaceSnapshot(snapshot, index)).toThrow(message);
  });
});
