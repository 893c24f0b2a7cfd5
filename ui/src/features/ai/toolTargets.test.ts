import { describe, expect, it } from 'vitest';
import { newPaneState, type PaneRuntime } from '../../model/paneRecords';
import type { Host } from '../../types/records';
import { pickContextSource, pickEditorFile, pickTerminalTarget, sessionLabelById, type PaneView } from './toolTargets';

const hosts = [{ id: 'web', name: 'web box' }, { id: 'db', name: 'db box' }] as Host[];
const pane = (patch: Partial<PaneRuntime>): PaneRuntime => ({ ...newPaneState(), status: 'connected', ...patch });
const panes = {
  a: pane({ hostId: 'web', sessionId: 's-a', workspacePath: '/srv/web' }),
  b: pane({ hostId: 'db', sessionId: 's-b', sessionTitle: '  psql  ' }),
  c: pane({ hostId: 'db', kind: 'sftp', sessionId: 's-c' }),
  d: pane({ hostId: 'web', sessionId: null }),
  e: pane({ hostId: 'web', sessionId: 's-e', status: 'connecting' }),
};
const view = (focusedPaneId: string | null): PaneView => ({ panes, focusedPaneId, hosts });

describe('target selection', () => {
  it.each([
    ['the focused pane when it qualifies', 'b', undefined, 'b'],
    ['the preferred host before the focused one', 'c', 'web', 'a'],
    ["the focused pane's host", 'c', undefined, 'b'],
    ['the first of all', 'd', 'nowhere', 'a'],
    ['nothing focused', null, undefined, 'a'],
  ])('a terminal: %s', (_name, focused, preferred, paneId) => {
    expect(pickTerminalTarget(view(focused), preferred)?.paneId).toBe(paneId);
  });

  it('labels by session title, host name, then a fallback, and hints the workspace folder without a prompt', () => {
    expect(pickTerminalTarget(view('a'))).toEqual({ paneId: 'a', hostId: 'web', hostLabel: 'web box', sessionId: 's-a', workspacePath: '/srv/web', editorPath: null, cwdHint: '/srv/web' });
    expect(pickContextSource(view('c'))).toMatchObject({ paneId: 'c', paneKind: 'sftp', hostLabel: 'db box' });
    expect(sessionLabelById(view(null), 's-b')).toBe('psql');
    expect(sessionLabelById(view(null), 'gone')).toBe('Terminal session');
    expect(pickTerminalTarget({ panes: { x: pane({ hostId: 'other', sessionId: 's-x' }) }, focusedPaneId: null, hosts })?.hostLabel).toBe('Unknown host');
    expect(pickTerminalTarget({ panes: { d: panes.d, e: panes.e }, focusedPaneId: 'd', hosts })).toBeNull();
  });
});

describe('the active editor file', () => {
  const editors = {
    t: pane({ hostId: 'db', sessionId: 's-t' }),
    w: pane({ hostId: 'web', kind: 'editor', sessionId: 's-w', editorPath: '/srv/web/app.ts' }),
    d: pane({ hostId: 'db', kind: 'editor', sessionId: 's-d', editorPath: '/etc/db.conf' }),
    empty: pane({ hostId: 'db', kind: 'editor', sessionId: 's-empty', editorPath: null }),
    off: pane({ hostId: 'db', kind: 'editor', sessionId: 's-off', editorPath: '/etc/off.conf', status: 'error' }),
  };
  it.each([
    ['the focused editor', 'd', { path: '/etc/db.conf', hostId: 'db' }],
    ["an editor on the focused pane's host", 't', { path: '/etc/db.conf', hostId: 'db' }],
    ["an editor on the focused editor's host when that one has no file", 'empty', { path: '/etc/db.conf', hostId: 'db' }],
    ['any editor with a file when nothing is focused', null, { path: '/srv/web/app.ts', hostId: 'web' }],
    ['a focused editor that is not connected is passed over', 'off', { path: '/etc/db.conf', hostId: 'db' }],
  ])('%s', (_name, focused, expected) => {
    expect(pickEditorFile({ panes: editors, focusedPaneId: focused, hosts })).toEqual(expected);
  });

  it('is none without a connected editor holding a file', () => {
    expect(pickEditorFile({ panes: { t: editors.t, empty: editors.empty, off: editors.off }, focusedPaneId: 'off', hosts })).toBeNull();
  });
});
