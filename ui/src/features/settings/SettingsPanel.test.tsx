import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../store/useAppStore';
import type { VantrelApi } from '../../types/api';
import type { Host } from '../../types/records';
import { SettingsPanel } from './SettingsPanel';
import { consumePendingSettingsTab, requestSettingsTab } from './settingsTabRequest';

const selectedTab = () => screen.getByRole('tab', { selected: true }).textContent;
const host = (id: string, name: string): Host => ({ id, name, hostname: `${id}.example`, port: 22, username: 'u', authType: 'password' });

let stored: Record<string, unknown>;

beforeEach(() => {
  stored = { a: { password: 'secret' }, b: {} };
  window.api = {
    util: {
      getLogPath: vi.fn(async () => '/state/com.vantrel.app/logs/vantrel.log'),
      getLogs: vi.fn(async () => ['t [INFO] start', 't [ERROR] ssh: refused', 'no level here']),
      getAppVersion: vi.fn(async () => '1.1.2'),
    },
    app: { checkForUpdates: vi.fn(), onUpdateStatus: vi.fn(() => () => undefined) },
    creds: {
      get: vi.fn(async (id: string) => stored[id] ?? null),
      set: vi.fn(async (id: string, cred: unknown) => {
        stored[id] = cred;
        return null;
      }),
    },
  } as unknown as VantrelApi;
  useAppStore.setState({ hosts: [host('a', 'alpha'), host('b', 'beta')] });
});
afterEach(() => {
  cleanup();
  consumePendingSettingsTab();
});

describe('SettingsPanel', () => {
  it('lists the eight tabs in order and starts on Account without a request', () => {
    render(<SettingsPanel />);
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['Account', 'General', 'Terminal', 'AI', 'Agent', 'Plugins', 'Keychain', 'Logs']);
    expect(selectedTab()).toBe('Account');
    expect(screen.getByRole('tabpanel').id).toBe('settings-panel-account');
  });

  it('starts on a pending request, and follows requests while mounted', () => {
    requestSettingsTab('plugins');
    render(<SettingsPanel />);
    expect(selectedTab()).toBe('Plugins');
    act(() => requestSettingsTab('general'));
    expect(selectedTab()).toBe('General');
    // The request was taken by this panel; the next panel starts on Account again.
    cleanup();
    render(<SettingsPanel />);
    expect(selectedTab()).toBe('Account');
  });

  it('shows the log lines with their levels and path, and filters them', async () => {
    render(<SettingsPanel />);
    fireEvent.click(screen.getByRole('tab', { name: 'Logs' }));
    await screen.findByText('t [INFO] start');
    expect(window.api.util.getLogs).toHaveBeenCalledWith(800);
    expect(screen.getByText('/state/com.vantrel.app/logs/vantrel.log').getAttribute('title')).toBe('/state/com.vantrel.app/logs/vantrel.log');
    expect(screen.getByText('t [ERROR] ssh: refused').className).toBe('logs-line logs-line--error');
    expect(screen.getByText('no level here').className).toBe('logs-line');
    fireEvent.click(screen.getByRole('button', { name: 'warn' }));
    expect(screen.queryByText('t [INFO] start')).toBeNull();
    fireEvent.change(screen.getByPlaceholderText('Search logs...'), { target: { value: 'nothing' } });
    expect(screen.getByText('No log entries matching filter.')).toBeTruthy();
  });

  it('lists the hosts with stored secrets and clears one', async () => {
    render(<SettingsPanel />);
    fireEvent.click(screen.getByRole('tab', { name: 'Keychain' }));
    const clear = await screen.findByRole('button', { name: 'Clear credentials for alpha' });
    expect(screen.queryByText('beta')).toBeNull();
    expect(screen.getByText('password').className).toBe('keychain-item__badge');
    fireEvent.click(clear);
    expect(clear.textContent).toBe('Clearing...');
    await screen.findByText('No credentials stored');
    expect(window.api.creds.set).toHaveBeenCalledWith('a', {});
  });

  it('saves the browser default address normalised, and resets it', () => {
    localStorage.clear();
    render(<SettingsPanel />);
    fireEvent.click(screen.getByRole('tab', { name: 'General' }));
    const field = screen.getByLabelText('Default browser URL') as HTMLInputElement;
    fireEvent.change(field, { target: { value: 'example.org' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(field.value).toBe('https://example.org');
    expect(screen.getByRole('button', { name: 'Saved' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Reset' }));
    expect(field.value).toBe('https://duckduckgo.com/');
  });
});
