import { describe, expect, it } from 'vitest';
import { dropChangedPlugins, isPluginPackageName, pluginDropToast, type PluginDropResult } from './pluginDropSummary';

const installed: PluginDropResult = { fileName: 'git-tools.vtplugin', result: { success: true } };
const updated: PluginDropResult = { fileName: 'Logs.VTPLUGIN', result: { success: true, updated: true, oldVersion: '1.0.0' } };
const downgraded: PluginDropResult = { fileName: 'old.vtplugin', result: { success: true, downgraded: true } };
const upToDate: PluginDropResult = { fileName: 'same.vtplugin', result: { success: true, alreadyUpToDate: true } };
const refused: PluginDropResult = { fileName: 'bad.vtplugin', result: { success: false, error: 'manifest.json missing' } };
const silent: PluginDropResult = { fileName: 'bad.vtplugin', result: { success: false } };
const threw: PluginDropResult = { fileName: 'boom.vtplugin', thrown: new Error('read failed') };

describe('plugin drop toasts', () => {
  it.each([
    ['one new package', [installed], { message: 'git-tools installed', tone: 'info' }],
    ['one update (any case of the ending)', [updated], { message: 'Logs updated', tone: 'info' }],
    ['one downgrade', [downgraded], { message: 'old updated', tone: 'info' }],
    ['one already installed', [upToDate], { message: 'same already up to date', tone: 'info' }],
    ['one refused', [refused], { message: 'manifest.json missing', tone: 'error' }],
    ['one refused without a reason', [silent], { message: 'Plugin installation failed', tone: 'error' }],
    ['one that threw (only logged)', [threw], null],
    ['new, updated and failing', [installed, updated, refused], { message: 'Plugins: 1 installed, 1 updated, 1 failed', tone: 'error' }],
    ['counts in fixed order', [upToDate, threw, downgraded, updated, installed], { message: 'Plugins: 1 installed, 2 updated, 1 up to date, 1 failed', tone: 'error' }],
    ['two without failure', [upToDate, upToDate], { message: 'Plugins: 2 up to date', tone: 'info' }],
    ['nothing', [], null],
  ] as const)('%s', (_case, drops, toast) => {
    expect(pluginDropToast(drops)).toEqual(toast);
  });

  it('asks for a rescan only when a plugin was installed or updated', () => {
    expect(dropChangedPlugins([upToDate, refused, threw])).toBe(false);
    expect(dropChangedPlugins([upToDate, downgraded])).toBe(true);
    expect(dropChangedPlugins([installed])).toBe(true);
  });

  it.each([
    ['a.vtplugin', true],
    ['A.VtPlugin', true],
    ['a.vtplugin.zip', false],
    ['vtplugin', false],
  ])('%s is a plugin package: %s', (name, expected) => {
    expect(isPluginPackageName(name)).toBe(expected);
  });
});
