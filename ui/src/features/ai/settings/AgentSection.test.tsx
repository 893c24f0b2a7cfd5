import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { notePulledPermissionMode, PULLED_PERMISSION_MODE_KEY } from '../../../lib/pulledPermissionMode';
import type { VantrelApi } from '../../../types/api';
import { AGENT_SETTINGS_KEY, defaultAgentSettings, readAgentSettings, saveAgentSettings } from '../agentSettings';
import { AgentSection } from './AgentSection';

// Written as another window or an account pull writes it: straight into storage, no event.
function writeBehindThePage(change: (settings: ReturnType<typeof defaultAgentSettings>) => void) {
  const settings = readAgentSettings();
  change(settings);
  localStorage.setItem(AGENT_SETTINGS_KEY, JSON.stringify(settings));
}

const toggle = (name: string) => screen.getByRole('switch', { name });

describe('AgentSection', () => {
  beforeEach(() => localStorage.clear());
  afterEach(cleanup);

  it('an edit changes only its own field of the stored record, keeping what changed elsewhere meanwhile', () => {
    render(<AgentSection />);
    writeBehindThePage((settings) => {
      settings.allowedPatterns = ['systemctl status'];
      settings.agentRuntime.retryPolicy = 'never';
    });
    fireEvent.click(toggle('Allow file writes'));
    const stored = readAgentSettings();
    expect(stored.allowFileWrite).toBe(true);
    expect(stored.allowedPatterns).toEqual(['systemctl status']);
    expect(stored.agentRuntime.retryPolicy).toBe('never');
  });

  it('rereads the record when it is saved elsewhere, as an "Always allow" from a card is', () => {
    render(<AgentSection />);
    expect(toggle('Unattended Mode').getAttribute('aria-checked')).toBe('false');
    act(() => {
      const settings = readAgentSettings();
      settings.agentRuntime.unattendedMode = true;
      saveAgentSettings(settings);
    });
    expect(toggle('Unattended Mode').getAttribute('aria-checked')).toBe('true');
    act(() => {
      writeBehindThePage((settings) => (settings.allowFileRemove = true));
      window.dispatchEvent(new StorageEvent('storage', { key: AGENT_SETTINGS_KEY }));
    });
    expect(toggle('Allow file removes').getAttribute('aria-checked')).toBe('true');
  });

  it('bypass mode hides the file switches without changing their stored values', () => {
    writeBehindThePage((settings) => (settings.allowFileWrite = true));
    render(<AgentSection />);
    fireEvent.change(screen.getByDisplayValue('Default — ask before writes and destructive commands'), { target: { value: 'bypass_permissions' } });
    expect(screen.queryByRole('switch', { name: 'Allow file writes' })).toBeNull();
    expect(readAgentSettings()).toMatchObject({ allowFileWrite: true, agentRuntime: { permissionMode: 'bypass_permissions' } });
  });

  it.each([
    ['applying sets the pulled mode through a one-field edit', 'Apply on this device', 'bypass_permissions'],
    ["keeping leaves this device's mode", "Keep this device's mode", 'default'],
  ])('a held pulled mode: %s, and the notice goes', (_name, button, mode) => {
    render(<AgentSection />);
    expect(screen.queryByRole('status')).toBeNull();
    act(() => notePulledPermissionMode('bypass_permissions'));
    expect(screen.getByRole('status').textContent).toContain('Bypass all — run everything without confirmation');
    writeBehindThePage((settings) => (settings.agentRuntime.retryPolicy = 'never'));
    fireEvent.click(screen.getByRole('button', { name: button }));
    expect(readAgentSettings().agentRuntime).toMatchObject({ permissionMode: mode, retryPolicy: 'never' });
    expect(localStorage.getItem(PULLED_PERMISSION_MODE_KEY)).toBeNull();
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('adds a rule at once with an empty value, trims and dedupes deny patterns, and clearing the language stores auto', () => {
    render(<AgentSection />);
    expect(screen.getByText('No custom rules — using global permission mode.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Add rule' }));
    expect(readAgentSettings().agentRuntime.permissionRules).toEqual([{ id: expect.any(String), action: 'ask', scope: 'path_prefix', value: '' }]);
    expect(screen.getByText('1 rule configured.')).toBeTruthy();
    const pattern = screen.getByRole('textbox', { name: 'File read deny pattern' });
    for (const text of ['  .env  ', '.env', '   ']) {
      fireEvent.change(pattern, { target: { value: text } });
      fireEvent.keyDown(pattern, { key: 'Enter' });
    }
    expect(readAgentSettings().fileReadDenyPatterns).toEqual(['.env']);
    fireEvent.click(screen.getByRole('button', { name: 'Remove pattern .env' }));
    expect(readAgentSettings().fileReadDenyPatterns).toEqual([]);
    const language = screen.getByPlaceholderText('auto, en, ro, fr, de…');
    fireEvent.change(language, { target: { value: 'fr' } });
    fireEvent.change(language, { target: { value: '' } });
    expect((language as HTMLInputElement).value).toBe('auto');
    expect(readAgentSettings().agentRuntime.language).toBe('auto');
  });

  it('the ceiling slider moved from 500 lands only on 1 + 10n; compaction shows Auto at 0 and resets to it', () => {
    render(<AgentSection />);
    const ceiling = screen.getByRole('slider', { name: 'Safety Ceiling: 500 turns' }) as HTMLInputElement;
    expect([ceiling.min, ceiling.step]).toEqual(['1', '10']);
    fireEvent.change(ceiling, { target: { value: '491' } });
    expect(readAgentSettings().maxIterations).toBe(491);
    const compaction = screen.getByRole('slider', { name: 'Context Compaction: Auto' });
    fireEvent.change(compaction, { target: { value: '70' } });
    expect(screen.getByText("Compact when context reaches 70% of the model's limit.")).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Reset to Auto' }));
    expect(readAgentSettings().autoCompactThreshold).toBe(0);
    expect(screen.getByRole('slider', { name: 'Context Compaction: Auto' })).toBeTruthy();
  });

  it('adds, edits and removes an MCP server, and shows a failing test in its row', async () => {
    window.api = { util: { mcpCall: async () => ({ error: 'HTTP 404: nothing here' }) } } as unknown as VantrelApi;
    render(<AgentSection />);
    expect(screen.getByText('No MCP servers')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Add MCP Server' }));
    const save = screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.change(screen.getByRole('textbox', { name: 'Server name' }), { target: { value: ' tools ' } });
    fireEvent.change(screen.getByRole('textbox', { name: 'Server URL' }), { target: { value: 'http://127.0.0.1:9/mcp' } });
    fireEvent.click(save);
    expect(readAgentSettings().mcpServers).toEqual([{ id: expect.any(String), name: 'tools', url: 'http://127.0.0.1:9/mcp', enabled: true }]);
    fireEvent.click(screen.getByRole('button', { name: 'test' }));
    expect(await screen.findByText('HTTP 404: nothing here')).toBeTruthy();
    fireEvent.click(screen.getByRole('switch', { name: 'tools: enabled' }));
    expect(readAgentSettings().mcpServers[0].enabled).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'remove' }));
    expect(readAgentSettings().mcpServers).toEqual([]);
  });
});
