import { beforeEach, describe, expect, it } from 'vitest';
import { DEFAULT_TERMINAL_PREFS, type TerminalPreferences } from '../../model/terminalPreferences';
import { paletteFromPrefs, themeSelectionFields } from './terminalThemeActions';
import { buildThemeFromPrefs, cssImageUrl, terminalBackgroundStyle } from './terminalThemeHelpers';
import {
  CUSTOM_TERMINAL_THEMES_STORAGE_KEY,
  deleteCustomTerminalTheme,
  readCustomTerminalThemes,
  renameCustomTerminalTheme,
  saveCustomTerminalTheme,
  terminalThemePreset,
  TERMINAL_THEME_PRESETS,
} from './terminalThemePresets';

const vantrel = TERMINAL_THEME_PRESETS[0].palette;
const prefs = (fields: Partial<TerminalPreferences>): TerminalPreferences => ({ ...DEFAULT_TERMINAL_PREFS, ...fields });
const store = (value: unknown) => localStorage.setItem(CUSTOM_TERMINAL_THEMES_STORAGE_KEY, JSON.stringify(value));

describe('custom terminal themes', () => {
  beforeEach(() => localStorage.clear());

  it('keeps only stored elements with a custom id, and the next save writes them back clean', () => {
    store([{ name: 'no id' }, { id: 'dracula', name: 'bad id' }, { id: 'custom:1', name: '  Mine ', palette: {} }]);
    expect(readCustomTerminalThemes().map((t) => [t.id, t.name])).toEqual([['custom:1', 'Mine']]);
    saveCustomTerminalTheme('Second', vantrel);
    expect(JSON.parse(localStorage.getItem(CUSTOM_TERMINAL_THEMES_STORAGE_KEY)!)).toHaveLength(2);
  });

  it('names a blank theme and replaces bad colours by the fallback palette', () => {
    store([{ id: 'custom:1', name: ' ', palette: { background: 'blue', normal: ['#010203', 'nope'], bright: 'x' } }]);
    const [theme] = readCustomTerminalThemes();
    expect(theme.name).toBe('Custom Theme');
    expect(theme.palette.background).toBe(vantrel.background);
    expect(theme.palette.normal).toEqual(['#010203', vantrel.normal[1]]);
    expect(theme.palette.bright).toEqual(vantrel.bright);
    expect(theme.palette.boldTextColor).toBe(vantrel.bright[7]);
  });

  it('gives an empty list for unreadable storage', () => {
    localStorage.setItem(CUSTOM_TERMINAL_THEMES_STORAGE_KEY, '{not json');
    expect(readCustomTerminalThemes()).toEqual([]);
  });

  it('renames and deletes by id, refusing blank names and unknown ids', () => {
    const theme = saveCustomTerminalTheme('  ', vantrel);
    expect(theme.id).toMatch(/^custom:/);
    expect(theme.name).toBe('Custom Theme');
    expect(renameCustomTerminalTheme(theme.id, '   ')).toBe(false);
    expect(renameCustomTerminalTheme('custom:gone', 'x')).toBe(false);
    expect(renameCustomTerminalTheme(theme.id, ' Night ')).toBe(true);
    expect(readCustomTerminalThemes()[0].name).toBe('Night');
    expect(deleteCustomTerminalTheme('custom:gone')).toBe(false);
    expect(deleteCustomTerminalTheme(theme.id)).toBe(true);
    expect(readCustomTerminalThemes()).toEqual([]);
  });

  it('falls back to the vantrel palette for a deleted custom theme or an unknown id', () => {
    const theme = saveCustomTerminalTheme('T', { ...vantrel, background: '#123456' });
    expect(terminalThemePreset(theme.id).background).toBe('#123456');
    deleteCustomTerminalTheme(theme.id);
    expect(terminalThemePreset(theme.id)).toEqual(vantrel);
    expect(terminalThemePreset('nope')).toEqual(vantrel);
  });

  it('applies a preset as one change and saves the current colours with the theme cursor accent', () => {
    const fields = themeSelectionFields('dracula');
    expect(fields).toMatchObject({ themeId: 'dracula', backgroundColor: '#282a36', textColor: '#f8f8f2', cursorColor: '#f8f8f2' });
    const palette = paletteFromPrefs(prefs({ ...fields, textColor: '#abcdef' }));
    expect(palette.foreground).toBe('#abcdef');
    expect(palette.cursorAccent).toBe('#282a36');
  });
});

describe('buildThemeFromPrefs', () => {
  it('paints all normal colours in the preset foreground when ANSI colours are off', () => {
    const theme = buildThemeFromPrefs(prefs({ themeId: 'dracula', textColor: '#000001', displayAnsiColors: false }));
    expect([theme.black, theme.red, theme.white]).toEqual(['#f8f8f2', '#f8f8f2', '#f8f8f2']);
    expect(theme.brightRed).toBe(DEFAULT_TERMINAL_PREFS.boldTextColor);
    expect(theme.foreground).toBe('#000001');
    expect(theme.cursorAccent).toBe('#282a36');
  });

  it('leaves the terminal transparent unless the background is solid', () => {
    expect(buildThemeFromPrefs(prefs({})).background).toBe('#090a0c');
    expect(buildThemeFromPrefs(prefs({ backgroundMode: 'glass' })).background).toBe('rgba(0,0,0,0)');
  });
});

describe('terminalBackgroundStyle', () => {
  const solid = { backgroundColor: '#090a0c', '--terminal-bg': '#090a0c', '--terminal-viewport-bg': '#090a0c' };

  it.each([
    ['solid', prefs({})],
    ['image without an address', prefs({ backgroundMode: 'image', backgroundImageUrl: '  ' })],
    ['an http image', prefs({ backgroundMode: 'image', backgroundImageUrl: 'http://example.test/a.png' })],
    ['a javascript address', prefs({ backgroundMode: 'image', backgroundImageUrl: 'javascript:alert(1)' })],
  ])('paints %s as a solid colour', (_case, p) => {
    expect(terminalBackgroundStyle(p)).toEqual(solid);
  });

  it('shows an https image over the colour', () => {
    const style = terminalBackgroundStyle(prefs({ backgroundMode: 'image', backgroundImageUrl: 'https://example.test/a.png' }));
    expect(style).toMatchObject({ backgroundImage: 'url("https://example.test/a.png")', backgroundSize: 'cover', '--terminal-viewport-bg': 'transparent' });
  });

  it('glass lays its gradients over the chosen colour', () => {
    const style = terminalBackgroundStyle(prefs({ backgroundMode: 'glass', backgroundColor: '#101010' }));
    expect(style.backgroundColor).toBe('#101010');
    expect(style.backdropFilter).toBe('blur(10px)');
    expect(String(style.backgroundImage)).toContain('radial-gradient(1200px 600px');
  });

  it('escapes an address so that it cannot end the url() value', () => {
    expect(cssImageUrl('https://example.test/a"),url("https://evil.test/x')).toBe(
      'url("https://example.test/a\\"),url(\\"https://evil.test/x")',
    );
    expect(cssImageUrl('data:image/png;base64,AAAA')).toBe('url("data:image/png;base64,AAAA")');
  });
});
