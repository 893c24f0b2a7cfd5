import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useAppStore } from '../../store/useAppStore';
import { DEFAULT_TERMINAL_PREFS, TERMINAL_PREFS_STORAGE_KEY } from '../../model/terminalPreferences';
import { TerminalSection } from './TerminalSection';
import { saveCustomTerminalTheme, TERMINAL_THEME_PRESETS } from './terminalThemePresets';

describe('TerminalSection', () => {
  beforeEach(() => {
    localStorage.clear();
    useAppStore.setState({ terminalPrefs: { ...DEFAULT_TERMINAL_PREFS } });
  });
  afterEach(cleanup);

  it('writes every change at once and marks the chosen toggle', () => {
    render(<TerminalSection />);
    fireEvent.click(screen.getByRole('button', { name: 'BS (0x08)' }));
    expect(useAppStore.getState().terminalPrefs.backspaceKey).toBe('bs');
    expect(JSON.parse(localStorage.getItem(TERMINAL_PREFS_STORAGE_KEY)!).backspaceKey).toBe('bs');
    expect(screen.getByRole('button', { name: 'BS (0x08)' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: /Dracula/ }));
    expect(useAppStore.getState().terminalPrefs).toMatchObject({ themeId: 'dracula', backgroundColor: '#282a36' });
  });

  it.each([
    [0, 'Off'],
    [30, '30s'],
    [120, '120s'],
  ])('shows a keep-alive of %i as %s', (seconds, shown) => {
    useAppStore.setState({ terminalPrefs: { ...DEFAULT_TERMINAL_PREFS, sshKeepaliveInterval: seconds } });
    render(<TerminalSection />);
    expect(screen.getByText(shown)).toBeTruthy();
  });

  it('saves the colours as a new theme and, deleting the chosen one, falls back to the vantrel preset', () => {
    const mine = saveCustomTerminalTheme('Mine', { ...TERMINAL_THEME_PRESETS[3].palette });
    useAppStore.setState({ terminalPrefs: { ...DEFAULT_TERMINAL_PREFS, themeId: mine.id, backgroundColor: '#282a36' } });
    render(<TerminalSection />);
    const save = screen.getByRole('button', { name: 'Save Theme' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText('New theme name'), { target: { value: 'Copy' } });
    fireEvent.click(save);
    expect(screen.getByRole('button', { name: /^>_\s*Copy$/ })).toBeTruthy();
    expect(useAppStore.getState().terminalPrefs.themeId).toBe(mine.id);
    fireEvent.click(screen.getAllByRole('button', { name: 'Delete' })[0]);
    expect(useAppStore.getState().terminalPrefs).toMatchObject({ themeId: 'vantrel', backgroundColor: '#090a0c' });
    expect(screen.queryByRole('button', { name: /^>_\s*Mine$/ })).toBeNull();
  });
});
