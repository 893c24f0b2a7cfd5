import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from '../../browserApiMock';
import type { InstalledPlugin } from '../../types/plugin';
import * as runtime from './pluginRuntime';
import { usePluginStore } from './usePluginStore';

const listed: InstalledPlugin[] = [{ manifest: { id: 'a', name: 'A', version: '1', description: '', main: 'm.js' }, enabled: true, installedAt: '1', dir: '/a' }];

describe('the plugin store', () => {
  const steps: string[] = [];
  beforeAll(() => installBrowserApiMock());
  beforeEach(() => {
    steps.length = 0;
    usePluginStore.setState({ plugins: [], loading: false });
    vi.spyOn(window.api.plugins, 'list').mockImplementation(async () => {
      steps.push(`list loading=${usePluginStore.getState().loading}`);
      return listed;
    });
    vi.spyOn(runtime, 'loadInstalledPlugins').mockImplementation(async (plugins) => {
      steps.push(`load ${plugins.length} loading=${usePluginStore.getState().loading} stored=${usePluginStore.getState().plugins.length}`);
    });
  });

  it('refreshes by listing, storing and then running the plugins', async () => {
    await usePluginStore.getState().refresh();
    expect(steps).toEqual(['list loading=true', 'load 1 loading=false stored=1']);
  });

  it('keeps the old list and runs nothing when the list fails', async () => {
    usePluginStore.setState({ plugins: listed });
    vi.mocked(window.api.plugins.list).mockRejectedValueOnce(new Error('app_data_dir: none'));
    await expect(usePluginStore.getState().refresh()).rejects.toThrow('app_data_dir: none');
    expect(usePluginStore.getState()).toMatchObject({ plugins: listed, loading: false });
    expect(steps).toEqual([]);
  });

  it('takes a reply that is not a list as no plugins', async () => {
    usePluginStore.setState({ plugins: listed });
    vi.mocked(window.api.plugins.list).mockResolvedValueOnce(null as never);
    await usePluginStore.getState().refresh();
    expect(usePluginStore.getState().plugins).toEqual([]);
    expect(steps).toEqual(['load 0 loading=false stored=0']);
  });

  it.each([
    ['install', true, () => usePluginStore.getState().install('/p.vtplugin'), 'install'],
    ['install', false, () => usePluginStore.getState().install('/p.vtplugin'), 'install'],
    ['installFromData', true, () => usePluginStore.getState().installFromData(new Uint8Array([1]), 'p.vtplugin'), 'installFromBuffer'],
    ['installFromData', false, () => usePluginStore.getState().installFromData(new Uint8Array([1]), 'p.vtplugin'), 'installFromBuffer'],
    ['uninstall', false, () => usePluginStore.getState().uninstall('a'), 'uninstall'],
    ['toggle', false, () => usePluginStore.getState().toggle('a', false), 'toggle'],
  ] as const)('%s with success %s refreshes as it should and gives the reply', async (action, success, call, member) => {
    const reply = success ? { success: true } : { success: false, error: 'no' };
    vi.spyOn(window.api.plugins, member).mockResolvedValue(reply);
    await expect(call()).resolves.toEqual(reply);
    const refreshes = action === 'uninstall' || action === 'toggle' || success;
    expect(steps.length).toBe(refreshes ? 2 : 0);
  });
});
