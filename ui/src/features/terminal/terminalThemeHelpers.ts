import type { CSSProperties } from 'react';
import type { ITerminalOptions, ITheme } from '@xterm/xterm';
import type { TerminalCursorStyle, TerminalPreferences } from '../../model/terminalPreferences';
import { terminalThemePreset } from './terminalThemePresets';

type CursorStyle = NonNullable<ITerminalOptions['cursorStyle']>;
type InactiveCursorStyle = NonNullable<ITerminalOptions['cursorInactiveStyle']>;

const ANSI_NAMES = ['black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white'] as const;
const BRIGHT_NAMES = [
  'brightBlack',
  'brightRed',
  'brightGreen',
  'brightYellow',
  'brightBlue',
  'brightMagenta',
  'brightCyan',
  'brightWhite',
] as const;

export function inactiveCursorStyleFor(style: TerminalCursorStyle): InactiveCursorStyle {
  return style === 'block' ? 'outline' : style;
}

export function buildThemeFromPrefs(prefs: TerminalPreferences): ITheme {
  const preset = terminalThemePreset(prefs.themeId);
  const normal = prefs.displayAnsiColors ? prefs.ansiNormal : ANSI_NAMES.map(() => preset.foreground);
  const bright = prefs.displayAnsiColors ? prefs.ansiBright : BRIGHT_NAMES.map(() => prefs.boldTextColor);
  const theme: ITheme = {
    background: prefs.backgroundMode === 'solid' ? prefs.backgroundColor : 'rgba(0,0,0,0)',
    foreground: prefs.textColor,
    cursor: prefs.cursorColor,
    cursorAccent: preset.cursorAccent,
    selectionBackground: prefs.selectionColor,
  };
  ANSI_NAMES.forEach((name, i) => (theme[name] = normal[i]));
  BRIGHT_NAMES.forEach((name, i) => (theme[name] = bright[i]));
  return theme;
}

/** The options that follow the preferences on a live terminal (creation-only ones excluded). */
export function liveTerminalOptions(prefs: TerminalPreferences): ITerminalOptions {
  return {
    theme: buildThemeFromPrefs(prefs),
    fontFamily: prefs.fontFamily,
    fontSize: prefs.fontSize,
    cursorBlink: prefs.cursorBlink && prefs.allowBlinkingText,
    cursorStyle: prefs.cursorStyle as CursorStyle,
    cursorInactiveStyle: inactiveCursorStyleFor(prefs.cursorStyle),
    drawBoldTextInBrightColors: prefs.useBrightColorsForBoldText,
    fontWeightBold: prefs.useBoldFonts ? '700' : '400',
    minimumContrastRatio: prefs.dynamicForegroundColors ? 4.5 : 1.0,
    allowTransparency: prefs.backgroundMode !== 'solid',
  };
}

export function applyTerminalOptions(terminal: { options: ITerminalOptions }, prefs: TerminalPreferences): void {
  Object.assign(terminal.options, liveTerminalOptions(prefs));
}

// The glass gradients lie over the chosen background colour.
const GLASS_GRADIENTS =
  'radial-gradient(1200px 600px at -10% -20%, rgba(0,180,255,0.18), rgba(0,0,0,0)), ' +
  'radial-gradient(900px 500px at 120% 10%, rgba(255,255,255,0.12), rgba(0,0,0,0))';

/** The address as a CSS url() value, or null when it is neither https: nor data:. */
export function cssImageUrl(address: string): string | null {
  const trimmed = address.trim();
  let protocol: string;
  try {
    protocol = new URL(trimmed).protocol;
  } catch {
    return null;
  }
  if (protocol !== 'https:' && protocol !== 'data:') return null;
  const escaped = trimmed.replace(/[\\"]/g, '\\$&').replace(/[\x00-\x1f\x7f]/g, (c) => `\\${c.charCodeAt(0).toString(16)} `);
  return `url("${escaped}")`;
}

type BackgroundStyle = CSSProperties & Record<'--terminal-bg' | '--terminal-viewport-bg', string>;

export function terminalBackgroundStyle(prefs: TerminalPreferences): BackgroundStyle {
  const colour = prefs.backgroundColor;
  const image = prefs.backgroundMode === 'image' ? cssImageUrl(prefs.backgroundImageUrl) : null;
  if (image) {
    return {
      backgroundImage: image,
      backgroundSize: 'cover',
      backgroundPosition: 'center',
      backgroundColor: colour,
      '--terminal-bg': colour,
      '--terminal-viewport-bg': 'transparent',
    };
  }
  if (prefs.backgroundMode === 'glass') {
    return {
      backgroundImage: GLASS_GRADIENTS,
      backgroundColor: colour,
      backdropFilter: 'blur(10px)',
      '--terminal-bg': colour,
      '--terminal-viewport-bg': 'transparent',
    };
  }
  return { backgroundColor: colour, '--terminal-bg': colour, '--terminal-viewport-bg': colour };
}
