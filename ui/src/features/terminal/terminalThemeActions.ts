import type { TerminalPreferences, TerminalThemeId } from '../../model/terminalPreferences';
import { terminalThemePreset, type TerminalThemePalette } from './terminalThemePresets';

/** The preference fields that choosing a theme writes. */
export function themeSelectionFields(id: TerminalThemeId): Partial<TerminalPreferences> {
  const palette = terminalThemePreset(id);
  return {
    themeId: id,
    backgroundColor: palette.background,
    textColor: palette.foreground,
    boldTextColor: palette.boldTextColor,
    selectionColor: palette.selectionBackground,
    cursorColor: palette.cursor,
    ansiNormal: [...palette.normal],
    ansiBright: [...palette.bright],
  };
}

/** The current colours as a palette to save as a custom theme. */
export function paletteFromPrefs(prefs: TerminalPreferences): TerminalThemePalette {
  const current = terminalThemePreset(prefs.themeId);
  return {
    background: prefs.backgroundColor || current.background,
    foreground: prefs.textColor,
    boldTextColor: prefs.boldTextColor,
    cursor: prefs.cursorColor,
    cursorAccent: current.cursorAccent,
    selectionBackground: prefs.selectionColor,
    normal: [...prefs.ansiNormal],
    bright: [...prefs.ansiBright],
  };
}

/** A theme card's preview: the background fading to the tint (a custom theme's bright blue). */
export function themePreview(palette: TerminalThemePalette, tint = palette.bright[4] ?? palette.background): string {
  return `linear-gradient(135deg, ${palette.background}, ${tint})`;
}
