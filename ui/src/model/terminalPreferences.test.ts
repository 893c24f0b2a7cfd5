import { beforeEach, describe, expect, it } from 'vitest';
import { DEFAULT_TERMINAL_PREFS, readTerminalPreferences, TERMINAL_PREFS_STORAGE_KEY } from './terminalPreferences';

function readWith(stored: Record<string, unknown>) {
  localStorage.setItem(TERMINAL_PREFS_STORAGE_KEY, JSON.stringify(stored));
  return readTerminalPreferences();
}

describe('readTerminalPreferences', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ['fontSize', 40, 24],
    ['fontSize', 9.5, 10],
    ['fontSize', 12.5, 12.5],
    ['fontSize', '14', 13],
    ['scrollbackLines', 2500.4, 2500],
    ['scrollbackLines', -3, 0],
    ['scrollbackLines', 250000, 100000],
    ['sshKeepaliveInterval', 300, 120],
    ['backspaceKey', 'BS', 'del'],
    ['backspaceKey', 'bs', 'bs'],
    ['themeId', 'custom:gone', 'custom:gone'],
    ['themeId', 'dracula', 'dracula'],
    ['themeId', 'solarized', 'vantrel'],
    ['cursorStyle', 'beam', 'block'],
    ['fontFamily', '   ', DEFAULT_TERMINAL_PREFS.fontFamily],
    ['fontFamily', " 'Fira Code' ", " 'Fira Code' "],
    ['textColor', '  #AABBCC ', '#AABBCC'],
    ['textColor', '#abc', '#b9f3fb'],
    ['selectionColor', 'rgba(1, 2, 3, 0.5)', 'rgba(1, 2, 3, 0.5)'],
    ['copyOnSelect', null, false],
    ['cursorBlink', false, false],
    ['terminalEmulationType', 'vt100', 'xterm-256color'],
  ])('%s stored as %j reads as %j', (field, stored, expected) => {
    expect(readWith({ [field]: stored })[field as keyof typeof DEFAULT_TERMINAL_PREFS]).toEqual(expected);
  });

  it('validates palettes entry by entry and replaces a list of the wrong length', () => {
    const seven = DEFAULT_TERMINAL_PREFS.ansiNormal.slice(0, 7).map(() => '#111111');
    const withRed = [...DEFAULT_TERMINAL_PREFS.ansiBright];
    withRed[1] = 'red';
    withRed[2] = '#123456';
    const prefs = readWith({ ansiNormal: seven, ansiBright: withRed });
    expect(prefs.ansiNormal).toEqual(DEFAULT_TERMINAL_PREFS.ansiNormal);
    expect(prefs.ansiBright[1]).toBe(DEFAULT_TERMINAL_PREFS.ansiBright[1]);
    expect(prefs.ansiBright[2]).toBe('#123456');
  });

  it.each([['no stored text', null], ['text that is not JSON', '{oops'], ['a JSON array', '[1,2]']])(
    'gives all defaults for %s',
    (_case, raw) => {
      if (raw !== null) localStorage.setItem(TERMINAL_PREFS_STORAGE_KEY, raw);
      expect(readTerminalPreferences()).toEqual(DEFAULT_TERMINAL_PREFS);
    },
  );

  it('drops fields the record does not know', () => {
    expect(readWith({ extra: 1 })).not.toHaveProperty('extra');
  });
});
