import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from '../../browserApiMock';
import type { InstalledPlugin } from '../../types/plugin';
import { normalizeInstallPath } from './installPath';
import PluginsSection from './PluginsSection';
import { usePluginPackageDrop } from './usePluginPackageDrop';
import { usePluginStore } from './usePluginStore';
import { storeInstaller } from './usePluginsSetup';
import { eventually } from '../../test/conditionBounds';

describe('a pasted plugin path', () => {
  it.each([
    ['  /home/me/a.vtplugin  ', '/home/me/a.vtplugin'],
    ['"/home/me/a.vtplugin"', '/home/me/a.vtplugin'],
    ["'file:///home/me/My%20Plugins/a.vtplugin'", '/home/me/My Plugins/a.vtplugin'],
    ['file:///home/me/100%/a', '/home/me/100%/a'],
    ['""', ''],
    ['   ', ''],
  ])('%j installs from %j', (text, path) => expect(normalizeInstallPath(text)).toBe(path));
});

function WindowDrop() {
  usePluginPackageDrop(storeInstaller);
  return null;
}

const plugin = (id: string, enabled: boolean): InstalledPlugin => ({ manifest: { id, name: `${id} name`, version: '2.1.0', description: `${id} does things`, main: 'm' }, enabled, installedAt: '1', dir: '/' });

describe('the Plugins tab', () => {
  const installFromData = vi.fn(async () => ({ success: true }));
  const install = vi.fn(async (path: string) => (path.includes('bad') ? { success: false, error: 'manifest.json not found' } : { success: true }));
  const toggle = vi.fn(async () => ({ success: true }));
  const uninstall = vi.fn(async () => ({ success: true }));

  beforeAll(() => installBrowserApiMock());
  beforeEach(() => {
    vi.clearAllMocks();
    usePluginStore.setState({ plugins: [plugin('a', true), plugin('b', false)], installFromData, install, toggle, uninstall });
  });
  afterEach(() => cleanup());

  it('installs a package dropped on the tab once, although the window takes drops too', async () => {
    render(
      <>
        <WindowDrop />
        <PluginsSection />
      </>,
    );
    const tab = document.querySelector('.plugins-settings') as HTMLElement;
    const card = document.querySelector('.plugins-settings__card') as HTMLElement;
    fireEvent.dragEnter(tab, { dataTransfer: { types: ['Files'] } });
    fireEvent.dragEnter(card, { dataTransfer: { types: ['Files'] } });
    fireEvent.dragLeave(tab, { dataTransfer: { types: ['Files'] } });
    expect(screen.getByText('Drop .vtplugin to install')).toBeDefined();
    fireEvent.dragLeave(card, { dataTransfer: { types: ['Files'] } });
    expect(screen.queryByText('Drop .vtplugin to install')).toBeNull();
    fireEvent.dragEnter(card, { dataTransfer: { types: ['Files'] } });
    const files = [new File(['zip'], 'one.vtplugin'), new File(['zip'], 'two.vtplugin')];
    fireEvent.drop(tab, { dataTransfer: { types: ['Files'], files } });
    // The tab and the window would each read the package before installing it.
    await eventually(() => expect(installFromData).toHaveBeenCalled());
    expect(installFromData.mock.calls.map((call) => (call as unknown[])[1])).toEqual(['one.vtplugin']);
    expect(screen.queryByText('Drop .vtplugin to install')).toBeNull();
  });

  it('refuses a picked file of another kind and shows why', async () => {
    render(<PluginsSection />);
    const input = document.querySelector('input[type=file]') as HTMLInputElement;
    await act(async () => void fireEvent.change(input, { target: { files: [new File(['x'], 'notes.txt')] } }));
    expect(screen.getByRole('alert').textContent).toBe('File must have .vtplugin extension');
    expect(installFromData).not.toHaveBeenCalled();
  });

  it('installs from a pasted path, keeps a failing one with its error, and clears a good one', async () => {
    render(<PluginsSection />);
    const field = screen.getByRole('textbox', { name: 'Plugin path' });
    const button = screen.getByRole('button', { name: 'Install from path' });
    expect((button as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(field, { target: { value: '"file:///tmp/bad%20one.vtplugin"' } });
    await act(async () => void fireEvent.keyDown(field, { key: 'Enter' }));
    expect(install).toHaveBeenLastCalledWith('/tmp/bad one.vtplugin');
    expect(screen.getByRole('alert').textContent).toBe('manifest.json not found');
    fireEvent.change(field, { target: { value: '/tmp/good.vtplugin' } });
    await act(async () => void fireEvent.click(button));
    expect(install).toHaveBeenLastCalledWith('/tmp/good.vtplugin');
    expect((field as HTMLInputElement).value).toBe('');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('lists the plugins with their switches and uninstalls at once', async () => {
    render(<PluginsSection />);
    expect(screen.getByText('a does things')).toBeDefined();
    expect(screen.getAllByText('v2.1.0')).toHaveLength(2);
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Enabled' })));
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Disabled' })));
    await act(async () => void fireEvent.click(screen.getAllByRole('button', { name: 'Uninstall' })[1]));
    expect(toggle.mock.calls).toEqual([
      ['a', false],
      ['b', true],
    ]);
    expect(uninstall.mock.calls).toEqual([['b']]);
  });

  it('says how to add one when none is installed', () => {
    usePluginStore.setState({ plugins: [] });
    render(<PluginsSection />);
    expect(screen.getByText('No plugins installed. Use the Install plugin button above, drag and drop a .vtplugin file here, or paste a path below.')).toBeDefined();
  });
});
