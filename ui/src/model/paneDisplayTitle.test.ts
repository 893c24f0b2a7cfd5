import { describe, expect, it } from 'vitest';
import { LOCALHOST_HOST_ID } from './localHost';
import { newPaneState, type PaneRuntime } from './paneRecords';
import type { Host } from '../types/records';
import { paneDisplayTitle, paneHostLine } from './paneDisplayTitle';

const web: Host = { id: 'h1', name: ' ', hostname: 'web.lan', port: 22, username: 'ops', authType: 'password' };
const pane = (fields: Partial<PaneRuntime>): PaneRuntime => ({ ...newPaneState(), hostId: null, ...fields });

describe('paneDisplayTitle', () => {
  it.each([
    ['a blank user title falls to the shell title', pane({ sessionTitle: '  ', shellTitle: 'vim' }), web, 'vim'],
    ['an editor with two files', pane({ kind: 'editor', editorTabs: ['/a', '/b'], editorPath: '/a' }), web, 'Editor'],
    ['an editor with one file', pane({ kind: 'editor', editorPath: '/var/www/index.html' }), web, 'index.html'],
    ['a host without a name shows its address', pane({ hostId: 'h1' }), web, 'web.lan'],
    ['the local host without its record', pane({ hostId: LOCALHOST_HOST_ID }), undefined, 'Localhost'],
    ['no host', pane({}), undefined, 'New session'],
  ])('%s', (_case, p, host, title) => {
    expect(paneDisplayTitle(p, host)).toBe(title);
  });

  it.each([
    [pane({ kind: 'sftp' }), web, 'sftp · ops@web.lan'],
    [pane({}), web, 'ssh · ops@web.lan'],
    [pane({}), undefined, 'No host'],
    [pane({ kind: 'browser' }), undefined, ''],
  ])('host line %#', (p, host, line) => {
    expect(paneHostLine(p, host)).toBe(line);
  });
});
