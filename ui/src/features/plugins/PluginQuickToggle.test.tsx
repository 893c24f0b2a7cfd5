import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pluginEvents } from '../../services/pluginEvents';
import type { InstalledPlugin } from '../../types/plugin';
import { PluginQuickToggle } from './PluginQuickToggle';
import { usePluginStore } from './usePluginStore';

const plugin = (id: string, enabled: boolean, description = ''): InstalledPlugin => ({ manifest: { id, name: id.toUpperCase(), version: '1', description, main: 'm' }, enabled, installedAt: '1', dir: '/' });
const press = (init: KeyboardEventInit) => act(() => void fireEvent.keyDown(window, init));
const SWITCHBOARD = { key: 'p', code: 'KeyP', ctrlKey: true, altKey: true };

describe('the plugin switchboard', () => {
  beforeEach(() => usePluginStore.setState({ plugins: [plugin('a', true, 'does a'), plugin('b', false)] }));
  afterEach(() => cleanup());

  it('opens on its key, lists the plugins, and gives the focus back when closed', () => {
    render(
      <>
        <button type="button">before</button>
        <PluginQuickToggle />
      </>,
    );
    screen.getByRole('button', { name: 'before' }).focus();
    press({ key: 'p', ctrlKey: true });
    press({ key: 'P', code: 'KeyP', ctrlKey: true, altKey: true, shiftKey: true });
    expect(screen.queryByRole('dialog')).toBeNull();
    press(SWITCHBOARD);
    const dialog = screen.getByRole('dialog', { name: 'Plugin switchboard' });
    expect(document.activeElement).toBe(dialog);
    expect(dialog.textContent).toContain('1/2 active');
    expect(screen.getByRole('switch', { name: 'Disable A' }).getAttribute('aria-checked')).toBe('true');
    expect(screen.getByRole('switch', { name: 'Enable B' }).getAttribute('aria-checked')).toBe('false');
    fireEvent.keyDown(dialog, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(screen.getByRole('switch', { name: 'Enable B' }));
    fireEvent.keyDown(dialog, { key: 'Tab' });
    expect(document.activeElement).toBe(screen.getByRole('switch', { name: 'Disable A' }));
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'before' }));
  });

  it('turns a plugin on and asks it to fill its panel again, but not when turned off', async () => {
    const toggle = vi.fn(async () => ({ success: true }));
    usePluginStore.setState({ toggle });
    const emit = vi.spyOn(pluginEvents, 'emit');
    render(<PluginQuickToggle />);
    press(SWITCHBOARD);
    await act(async () => void fireEvent.click(screen.getByRole('switch', { name: 'Disable A' })));
    await act(async () => void fireEvent.click(screen.getByRole('switch', { name: 'Enable B' })));
    expect(toggle.mock.calls).toEqual([
      ['a', false],
      ['b', true],
    ]);
    expect(emit.mock.calls.filter(([name]) => name === 'app:plugin-rescan')).toHaveLength(1);
  });

  it('says so without plugins and closes on a press of the backdrop', () => {
    usePluginStore.setState({ plugins: [] });
    render(<PluginQuickToggle />);
    press(SWITCHBOARD);
    expect(screen.getByRole('dialog').textContent).toContain('none installed');
    expect(screen.getByText('No plugins installed. Drag a .vtplugin file onto the window to add one.')).toBeDefined();
    fireEvent.pointerDown(screen.getByRole('dialog'));
    expect(screen.queryByRole('dialog')).not.toBeNull();
    fireEvent.pointerDown(document.querySelector('.plugin-switch__backdrop') as Element);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
