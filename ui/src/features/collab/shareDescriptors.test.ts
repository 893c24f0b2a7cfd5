import { describe, expect, it } from 'vitest';
import type { PaneRuntime } from '../../model/paneRecords';
import type { WorkspaceSplitLayout } from '../../model/splitLayout';
import type { Host } from '../../types/records';
import { LOCALHOST_HOST_ID } from '../../model/localHost';
import { paneShareDescriptor, sharesThisComputer, workspaceShareDescriptor, type ShareSource } from './shareDescriptors';

const host = { id: 'h1', name: 'web', hostname: 'web.example', port: 22, username: 'ann', authType: 'password' } as Host;
const pane = (fields: Partial<PaneRuntime>): PaneRuntime => ({ hostId: 'h1', kind: 'terminal', sessionId: null, status: 'idle', ...fields });
const leaf = (paneId: string): WorkspaceSplitLayout => ({ type: 'leaf', paneId });

const panes: Record<string, PaneRuntime> = {
  term: pane({ kind: 'terminal', sessionId: 's-term', status: 'connected' }),
  files: pane({ kind: 'sftp', sessionId: 's-files', status: 'connected', workspacePath: '/srv/www' }),
  dialing: pane({ kind: 'sftp', sessionId: 's-dial', status: 'connecting' }),
  edit: pane({ kind: 'editor', editorPath: '/etc/hosts' }),
  web: pane({ kind: 'browser', hostId: null, browserUrl: 'https://example.org' }),
};
const source = (fields: Partial<ShareSource>): ShareSource => ({ hosts: [host], panes, focusedPaneId: null, workspaceLayout: null, ...fields });

describe('share descriptors', () => {
  it.each([
    ['a connected terminal', 'term', { kind: 'terminal', title: 'web', meta: 'ssh · ann@web.example' }],
    ['a connected file pane, with its folder', 'files', { kind: 'sftp', title: 'web', meta: 'sftp · ann@web.example' }],
    ['a file pane still connecting', 'dialing', null],
    ['an editor', 'edit', null],
    ['a browser', 'web', null],
  ])('the focused pane: %s', (_name, focusedPaneId, expected) => {
    const share = paneShareDescriptor(source({ focusedPaneId }));
    if (!expected) return expect(share).toBeNull();
    expect(share).toMatchObject({ kind: expected.kind, title: expected.title });
    expect(share!.layout).toEqual({ tree: leaf(focusedPaneId), panes: { [focusedPaneId]: expected } });
    expect(share!.panes).toHaveLength(1);
    if (focusedPaneId === 'files') expect(share!.panes[0].root).toBe('/srv/www');
  });

  it('a terminal, an editor and a browser give two leaves', () => {
    const workspaceLayout: WorkspaceSplitLayout = { type: 'horizontal', left: leaf('term'), right: { type: 'vertical', top: leaf('edit'), bottom: leaf('web') } };
    const share = workspaceShareDescriptor(source({ workspaceLayout }))!;
    expect(share.kind).toBe('workspace');
    expect(share.title).toBe('Workspace');
    expect(share.layout.tree).toEqual({ type: 'horizontal', left: leaf('term'), right: leaf('web') });
    expect(share.panes.map((p) => [p.paneId, p.kind, p.sessionId])).toEqual([
      ['term', 'terminal', 's-term'],
      ['web', 'browser', ''],
    ]);
    expect(share.layout.panes.web).toEqual({ kind: 'browser', title: 'Browser' });
  });

  it.each([
    ['no split', null],
    ['one leaf', leaf('term')],
    ['a split of panes that cannot travel', { type: 'vertical', top: leaf('edit'), bottom: leaf('dialing') }],
  ] as const)('no workspace share with %s', (_name, workspaceLayout) => {
    expect(workspaceShareDescriptor(source({ workspaceLayout: workspaceLayout as WorkspaceSplitLayout | null }))).toBeNull();
  });

  it('one shareable pane left in a split is shared as one leaf', () => {
    const share = workspaceShareDescriptor(source({ workspaceLayout: { type: 'horizontal', left: leaf('edit'), right: leaf('files') } }))!;
    expect(share.layout.tree).toEqual(leaf('files'));
  });
});

describe('sharesThisComputer', () => {
  const local = { ...panes, mine: pane({ hostId: LOCALHOST_HOST_ID, sessionId: 's-local', status: 'connected' }) };
  const layoutOf = (...ids: string[]) => ({ tree: leaf(ids[0]), panes: Object.fromEntries(ids.map((id) => [id, { kind: 'terminal' as const, title: id }])) });
  it.each([
    ['no share', null, false],
    ['a remote terminal', layoutOf('term'), false],
    ['the local terminal', layoutOf('mine'), true],
    ['a split with the local terminal in it', layoutOf('files', 'mine'), true],
    ['a pane that is gone', layoutOf('closed'), false],
  ])('%s', (_name, layout, expected) => {
    expect(sharesThisComputer(layout, local)).toBe(expected);
  });
});
