import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { pluginEvents } from '../../services/pluginEvents';
import type { InstalledPlugin, PluginActionPanelData } from '../../types/plugin';
import { DISMISSED_KEY } from './panelRules';
import { PluginActionPanel } from './PluginActionPanel';
import { usePluginStore } from './usePluginStore';

const show = (data: PluginActionPanelData) => act(() => pluginEvents.emit('plugin:action-panel', data));
const hideKey = () => act(() => void fireEvent.keyDown(window, { key: 'L', code: 'KeyL', ctrlKey: true, shiftKey: true }));
const cards = () => [...document.querySelectorAll('.plugin-action-panel')].map((c) => c.getAttribute('data-panel-id'));

describe('the floating panels', () => {
  beforeEach(() => {
    localStorage.clear();
    usePluginStore.setState({ plugins: [] });
  });
  afterEach(() => cleanup());

  it('hides a row marked OK in later panels and after a restart', () => {
    const data: PluginActionPanelData = { panelId: 'audit', title: 'Audit', items: [{ id: 'r1', title: 'Weak key', dismissible: true }, { id: 'r2', title: 'Open port' }] };
    const { unmount } = render(<PluginActionPanel />);
    show(data);
    fireEvent.click(screen.getByRole('button', { name: 'Mark OK' }));
    expect(screen.queryByText('Weak key')).toBeNull();
    expect(JSON.parse(localStorage.getItem(DISMISSED_KEY) ?? '')).toEqual(['audit:r1']);
    unmount();
    render(<PluginActionPanel />);
    show(data);
    expect(screen.queryByText('Weak key')).toBeNull();
    expect(screen.getByText('Open port')).toBeDefined();
  });

  it('keeps a closed panel away until the hide key is pressed twice', () => {
    render(<PluginActionPanel />);
    show({ panelId: 'a', title: 'A' });
    show({ panelId: 'b', title: 'B' });
    fireEvent.click(screen.getAllByRole('button', { name: 'Close' })[0]);
    show({ panelId: 'a:more', title: 'A again' });
    expect(cards()).toEqual(['b']);
    hideKey();
    expect(cards()).toEqual([]);
    hideKey();
    expect(cards()).toEqual(['b']);
    show({ panelId: 'a:more', title: 'A again' });
    expect(cards()).toEqual(['b', 'a:more']);
  });

  it('drops the panel of a plugin as it is disabled and shows it again when enabled', () => {
    const plugin = (enabled: boolean): InstalledPlugin => ({ manifest: { id: 'stats', name: 'Stats', version: '1', description: '', main: 'm' }, enabled, installedAt: '1', dir: '/' });
    render(<PluginActionPanel />);
    show({ panelId: 'stats:cpu', title: 'CPU' });
    act(() => usePluginStore.setState({ plugins: [plugin(false)] }));
    expect(cards()).toEqual([]);
    act(() => usePluginStore.setState({ plugins: [plugin(true)] }));
    expect(cards()).toEqual(['stats:cpu']);
  });

  it('shows progress clamped and text as text', () => {
    render(<PluginActionPanel />);
    show({ panelId: 'p', title: '<i>t</i>', items: [{ id: 'a', title: 'over', progress: 140 }, { id: 'b', title: 'under', progress: -5 }] });
    expect(screen.getByText('<i>t</i>')).toBeDefined();
    expect([...document.querySelectorAll('.plugin-row__percent')].map((n) => n.textContent)).toEqual(['100%', '0%']);
    expect([...document.querySelectorAll('.plugin-progress__bar')].map((n) => (n as HTMLElement).style.width)).toEqual(['100%', '0%']);
  });

  it('opens a diff whose rows are all shared with the in-sync sentence', () => {
    render(<PluginActionPanel />);
    show({
      panelId: 'cfg',
      title: 'Config',
      tiles: [{ id: 'diff-x', label: 'sshd', value: '2 shared', modal: { type: 'diff', titleLeft: '/etc/ssh/a/sshd_config', titleRight: '/b/sshd_config', rows: [{ kind: 'shared', left: 'x', right: 'x' }, { kind: 'shared', left: 'y', right: 'y' }] } }],
    });
    fireEvent.click(screen.getByRole('button', { name: 'sshd 2 shared Click to view diff' }));
    expect(screen.getByText('Files are in sync - 2 matching rules.')).toBeDefined();
    expect(screen.getByText('.../a/sshd_config')).toBeDefined();
    fireEvent.click(screen.getByRole('button', { name: 'Show them' }));
    expect(screen.getByRole('button', { name: '2 shared (hide)' })).toBeDefined();
    act(() => void fireEvent.keyDown(window, { key: 'Escape' }));
    expect(screen.queryByRole('dialog', { name: 'Diff' })).toBeNull();
  });
});
