import { describe, expect, it } from 'vitest';
import type { InstalledPlugin, PluginActionPanelData } from '../../types/plugin';
import {
  INITIAL_PANELS,
  clampDrag,
  clampPercent,
  drawnPanels,
  hasStaleDiffTile,
  hideToggled,
  panelArrived,
  panelClosed,
  panelNamespace,
  panelPosition,
  parseDismissed,
  parsePositions,
  pruneDismissed,
} from './panelRules';

const panel = (panelId: string, extra: Partial<PluginActionPanelData> = {}): PluginActionPanelData => ({ panelId, title: panelId, ...extra });

describe('panel places', () => {
  it.each([
    ['stats', 'stats'],
    ['stats:cpu', 'stats'],
    ['stats:cpu:1', 'stats'],
    [':x', ''],
  ])('%s is in namespace %s', (id, namespace) => expect(panelNamespace(id)).toBe(namespace));

  it.each<[string, number, number, { x: number; y: number }]>([
    ['first from the right edge', 0, 1280, { x: 940, y: 120 }],
    ['second beside it', 1, 1280, { x: 604, y: 120 }],
    ['never left of 12', 5, 1280, { x: 12, y: 120 }],
  ])('default place below the chrome: %s', (_name, index, width, expected) => expect(panelPosition({}, 'n', index, width, 108)).toEqual(expected));

  it('takes the stored place of the namespace', () => {
    expect(panelPosition({ n: { x: 5, y: 6 } }, 'n', 3, 1280, 108)).toEqual({ x: 5, y: 6 });
  });

  it.each<[string, { x: number; y: number }, number, number, { x: number; y: number }]>([
    ['inside the window', { x: 500, y: 300 }, 1280, 800, { x: 490, y: 295 }],
    ['beyond the right edge stops 280 before it', { x: 5000, y: 300 }, 1280, 800, { x: 1000, y: 295 }],
    ['beyond the bottom stops 64 above it', { x: 500, y: 5000 }, 1280, 800, { x: 490, y: 736 }],
    ['left and above stop at 12', { x: -50, y: -50 }, 1280, 800, { x: 12, y: 12 }],
    ['a window narrower than 292 keeps x at 12', { x: 200, y: 300 }, 250, 800, { x: 12, y: 295 }],
  ])('a drag %s', (_name, pointer, width, height, expected) => {
    expect(clampDrag(pointer, { x: 10, y: 5 }, width, height)).toEqual(expected);
  });

  it.each<[string, string | null, unknown]>([
    ['no value', null, {}],
    ['broken text', '{', {}],
    ['an array', '[1]', {}],
    ['members with numbers only', '{"a":{"x":1,"y":2},"b":{"x":"1","y":2},"c":3}', { a: { x: 1, y: 2 } }],
  ])('stored places from %s', (_name, text, expected) => expect(parsePositions(text)).toEqual(expected));

  it.each<[string, string | null, string[]]>([
    ['no value', null, []],
    ['an object', '{"a":1}', []],
    ['mixed elements', '["p:a", 3, null, "p:b"]', ['p:a', 'p:b']],
  ])('dismissed rows from %s', (_name, text, expected) => expect(parseDismissed(text)).toEqual(expected));
});

describe('panel arrivals, closing and hiding', () => {
  it('replaces the panel of the same namespace in place', () => {
    let state = panelArrived(INITIAL_PANELS, panel('a:1'));
    state = panelArrived(state, panel('b'));
    state = panelArrived(state, panel('a:2', { title: 'later' }));
    expect(state.panels.map((p) => [p.panelId, p.title])).toEqual([
      ['a:2', 'later'],
      ['b', 'b'],
    ]);
  });

  it('ignores a closed namespace until the hide key is pressed twice', () => {
    let state = panelClosed(panelArrived(INITIAL_PANELS, panel('a')), 'a');
    state = panelArrived(state, panel('a:again'));
    expect(state.panels).toEqual([]);
    state = hideToggled(state, []);
    expect(state.hidden).toBe(true);
    state = panelArrived(state, panel('b'));
    expect(state.panels).toEqual([]);
    state = hideToggled(state, []);
    state = panelArrived(state, panel('a:again'));
    expect(state.panels.map((p) => p.panelId)).toEqual(['a:again']);
  });

  it('draws nothing while hidden and no panel of a disabled plugin', () => {
    const plugins = [{ manifest: { id: 'off' }, enabled: false } as InstalledPlugin, { manifest: { id: 'on' }, enabled: true } as InstalledPlugin];
    const state = [panel('off:x'), panel('on'), panel('other'), panel('own-name', { pluginId: 'off' })].reduce(panelArrived, INITIAL_PANELS);
    expect(drawnPanels(state, plugins).map((p) => p.panelId)).toEqual(['on', 'other']);
    expect(drawnPanels(hideToggled(state, drawnPanels(state, plugins)), plugins)).toEqual([]);
  });

  it('prunes the dismissed rows of an arriving panel to the rows it still lists', () => {
    const dismissed = ['p:gone', 'p:kept', 'q:gone', 'pq:x'];
    expect(pruneDismissed(dismissed, panel('p', { items: [{ id: 'kept', title: 'k' }, { id: 'new', title: 'n' }] }))).toEqual(['p:kept', 'q:gone', 'pq:x']);
  });

  it.each([
    [140, 100],
    [-3, 0],
    [42, 42],
  ])('progress %s draws as %s', (value, expected) => expect(clampPercent(value)).toBe(expected));

  it.each<[string, PluginActionPanelData['tiles'], boolean]>([
    ['a diff tile without its diff', [{ id: 'diff-a', label: 'l', value: '3 differ' }], true],
    ['a diff tile in sync', [{ id: 'diff-a', label: 'l', value: 'in sync' }], false],
    ['a diff tile with its diff', [{ id: 'diff-a', label: 'l', value: '3', modal: { type: 'diff', titleLeft: 'a', titleRight: 'b', rows: [] } }], false],
    ['another tile', [{ id: 'cpu', label: 'l', value: '3' }], false],
  ])('%s asks for a rescan: %s', (_name, tiles, expected) => expect(hasStaleDiffTile([panel('p', { tiles })])).toBe(expected));
});
