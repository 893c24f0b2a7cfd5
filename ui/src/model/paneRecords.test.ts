import { describe, expect, it } from 'vitest';
import { editorPaneTitle, HOME_PANE_ID, MAX_TABS, newPaneState, resourceTabCount, type PaneRuntime } from './paneRecords';

const terminal = (fields: Partial<PaneRuntime> = {}): PaneRuntime => ({ ...newPaneState(), ...fields });

describe('resourceTabCount', () => {
  const tabs = (kinds: PaneRuntime['kind'][]) => {
    const ids = kinds.map((_, i) => `p${i}`);
    const panes = Object.fromEntries(kinds.map((kind, i) => [`p${i}`, terminal({ kind })]));
    return { ids, panes };
  };

  it.each([
    ['Home, 9 terminals and Settings: one more may open', ['home', ...Array(9).fill('terminal'), 'settings'], 9, true],
    ['Home and 10 terminals: none more', ['home', ...Array(10).fill('terminal')], 10, false],
    ['browser and editor tabs count', ['home', 'browser', 'editor', 'sftp'], 3, true],
  ] as const)('%s', (_case, kinds, count, canOpen) => {
    const { ids, panes } = tabs([...kinds]);
    expect(resourceTabCount(ids, panes)).toBe(count);
    expect(resourceTabCount(ids, panes) < MAX_TABS).toBe(canOpen);
  });

  it('counts a tab without a record', () => {
    expect(resourceTabCount([HOME_PANE_ID, 'ghost'], { [HOME_PANE_ID]: terminal({ kind: 'home' }) })).toBe(1);
  });
});

describe('editorPaneTitle', () => {
  it.each([
    ['/etc/nginx/nginx.conf', null, 'nginx.conf'],
    ['/srv/app/', ['/srv/app/'], 'app'],
    ['/a.txt', ['/a.txt', '/b.txt'], 'Editor'],
    ['/a.txt', ['/a.txt', ''], 'a.txt'],
    [null, null, 'Editor'],
    ['/', [], 'Editor'],
  ])('%j with tabs %j is %j', (path, tabs, title) => {
    expect(editorPaneTitle(path, tabs)).toBe(title);
  });
});
