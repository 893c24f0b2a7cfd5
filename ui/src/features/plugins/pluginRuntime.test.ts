import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from '../../browserApiMock';
import { pluginEvents } from '../../services/pluginEvents';
import type { InstalledPlugin, PluginActionPanelData } from '../../types/plugin';
import { startFrameRuntime } from './frame/frameRuntime';
import type { PagePort } from './pluginHost';
import { loadInstalledPlugins, setPluginNotifyCallback, setPluginSandbox, type PluginNotifyCallback } from './pluginRuntime';
import { eventually } from '../../test/conditionBounds';

// Plugins run over a real message channel, as in their frames, but in this realm.
const ports: MessagePort[] = [];
beforeAll(() => {
  installBrowserApiMock();
  setPluginSandbox((_id, code, connect) => {
    const channel = new MessageChannel();
    ports.push(channel.port1, channel.port2);
    connect(channel.port1 as unknown as PagePort);
    startFrameRuntime(channel.port2 as unknown as Parameters<typeof startFrameRuntime>[0], code);
    return () => {
      channel.port1.close();
      channel.port2.close();
    };
  });
});

afterEach(() => {
  for (const port of ports.splice(0)) port.close();
  setPluginNotifyCallback(null);
});

const plugin = (id: string, enabled = true): InstalledPlugin => ({
  manifest: { id, name: id, version: '1.0.0', description: '', main: 'main.js' },
  enabled,
  installedAt: '1',
  dir: `/plugins/${id}`,
});

function withCode(codes: Record<string, string | null>) {
  vi.spyOn(window.api.plugins, 'readCode').mockImplementation(async (id) => codes[id] ?? null);
}

function panelsShown(): PluginActionPanelData[] {
  const shown: PluginActionPanelData[] = [];
  pluginEvents.on('plugin:action-panel', (data) => void shown.push(data as PluginActionPanelData));
  return shown;
}

const until = (check: () => boolean) => eventually(() => expect(check()).toBe(true));

describe('running plugins', () => {
  beforeEach(() => pluginEvents.clearPluginHandlers());

  it.each([
    ['module.exports as the setup', "module.exports = (api) => api.ui.showPanel({ panelId: 'p', title: 'exports' });"],
    ['an object with a default setup', "module.exports = { default(api) { api.ui.showPanel({ panelId: 'p', title: 'default' }); } };"],
    ['exports.default', "exports.default = (api) => api.ui.showPanel({ panelId: 'p', title: 'exports.default' });"],
    ['api at the top level', "api.ui.showPanel({ panelId: 'p', title: 'top level' });"],
  ])('runs %s', async (_name, code) => {
    const shown = panelsShown();
    withCode({ one: code });
    await loadInstalledPlugins([plugin('one')]);
    await until(() => shown.length === 1);
    expect(shown[0].panelId).toBe('p');
  });

  it('logs a plugin that throws or does not compile and still loads the others', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const shown = panelsShown();
    withCode({
      broken: 'this is not script',
      thrower: "module.exports = () => { throw new Error('boom'); };",
      good: "api.ui.showPanel({ panelId: 'good', title: 'fine' });",
      off: "api.ui.showPanel({ panelId: 'off', title: 'disabled' });",
    });
    await loadInstalledPlugins([plugin('broken'), plugin('thrower'), plugin('off', false), plugin('good')]);
    await until(() => shown.length === 1);
    expect(shown.map((p) => p.panelId)).toEqual(['good']);
    const logged = errors.mock.calls.map(([text]) => text);
    expect(logged).toContain('[pluginRuntime] failed to execute plugin broken:');
    expect(logged).toContain('[pluginRuntime] failed to execute plugin thrower:');
    expect(errors.mock.calls.find(([text]) => text === '[pluginRuntime] failed to execute plugin thrower:')?.[1]).toBe('Error: boom');
  });

  it('keeps one subscription per plugin however many refreshes follow, and clears the widgets each time', async () => {
    const clears = vi.fn();
    pluginEvents.on('plugin:sidebar-clear-all', clears);
    const notify = vi.fn<PluginNotifyCallback>();
    setPluginNotifyCallback(notify);
    withCode({ counter: "api.on('app:plugin-rescan', () => api.notify.info('rescanned'));" });
    for (let i = 0; i < 3; i += 1) await loadInstalledPlugins([plugin('counter')]);
    pluginEvents.emit('app:plugin-rescan');
    await until(() => notify.mock.calls.length > 0);
    // A second rescan's note shows that the first gave exactly one.
    pluginEvents.emit('app:plugin-rescan');
    await until(() => notify.mock.calls.length >= 2);
    expect(notify.mock.calls).toEqual([
      ['info', 'rescanned'],
      ['info', 'rescanned'],
    ]);
    expect(clears).toHaveBeenCalledTimes(3);
  });

  it('abandons a load that a newer one overtook', async () => {
    const shown = panelsShown();
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    vi.spyOn(window.api.plugins, 'readCode').mockImplementation(async (id) => {
      if (id === 'slow') await gate;
      return `api.ui.showPanel({ panelId: '${id}', title: 't' });`;
    });
    const first = loadInstalledPlugins([plugin('slow'), plugin('late')]);
    await loadInstalledPlugins([plugin('fresh')]);
    release();
    await first;
    await until(() => shown.length >= 1);
    expect(shown.map((p) => p.panelId)).toEqual(['fresh']);
  });

  it('passes what a plugin sends as plain data only, rebuilt from the known members', async () => {
    const shown = panelsShown();
    const widgets: unknown[] = [];
    pluginEvents.on('plugin:sidebar-register', (data) => void widgets.push(data));
    const notify = vi.fn<PluginNotifyCallback>();
    setPluginNotifyCallback(notify);
    withCode({
      sender: `
        api.ui.showPanel({ panelId: 'x', title: 7 });
        api.ui.showPanel({ panelId: 'when', title: 'dated', subtitle: new Date(0) });
        api.ui.showPanel({ panelId: 'big', title: 'x'.repeat(600 * 1024) });
        api.notify.warn(42);
        api.ui.registerSidebarWidget({ pluginId: 'sender', title: 'Todo', items: [{ id: 'a', text: 'one', done: 'yes' }, { id: 3 }], onclick: 'x' });
        api.ui.showPanel({ panelId: 'ok:1', title: '<b>bold</b>', tiles: [{ id: 't', label: 'L', value: 5 }, { id: 'u', label: 'L', value: '5', tone: 'loud', progress: 'full' }], extra: 1, pluginId: 'someone-else' });
        api.notify.error('done');`,
    });
    await loadInstalledPlugins([plugin('sender')]);
    await until(() => notify.mock.calls.length === 1);
    expect(notify.mock.calls).toEqual([['error', 'done']]);
    // The panel names the plugin that really sent it.
    expect(shown).toEqual([{ panelId: 'ok:1', title: '<b>bold</b>', tiles: [{ id: 'u', label: 'L', value: '5' }], pluginId: 'sender' }]);
    expect(widgets).toEqual([{ pluginId: 'sender', title: 'Todo', items: [{ id: 'a', text: 'one' }] }]);
  });
});
