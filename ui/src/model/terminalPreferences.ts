export const TERMINAL_PREFS_STORAGE_KEY = 'vantrel.v2.terminalPrefs';

export const TERMINAL_THEME_PRESET_IDS = [
  'vantrel',
  'graphite',
  'matrix',
  'dracula',
  'nord',
  'tokyoNight',
  'solarizedDark',
  'amber',
] as const;

export type TerminalThemePresetId = (typeof TERMINAL_THEME_PRESET_IDS)[number];
export type TerminalThemeId = TerminalThemePresetId | `custom:${string}`;
export type TerminalCursorStyle = 'block' | 'underline' | 'bar';
export type TerminalBackgroundMode = 'solid' | 'glass' | 'image';
export type TerminalEmulationType = 'xterm' | 'xterm-256color' | 'xterm-color';
export type BackspaceKey = 'del' | 'bs';

export interface TerminalPreferences {
  themeId: TerminalThemeId;
  cursorStyle: TerminalCursorStyle;
  backgroundMode: TerminalBackgroundMode;
  backgroundImageUrl: string;
  fontFamily: string;
  fontSize: number;
  antialiasText: boolean;
  useBoldFonts: boolean;
  allowBlinkingText: boolean;
  displayAnsiColors: boolean;
  useBrightColorsForBoldText: boolean;
  dynamicForegroundColors: boolean;
  cursorBlink: boolean;
  backgroundColor: string;
  textColor: string;
  boldTextColor: string;
  selectionColor: string;
  cursorColor: string;
  ansiNormal: string[];
  ansiBright: string[];
  scrollbackLines: number;
  copyOnSelect: boolean;
  rightClickPaste: boolean;
  bellSound: boolean;
  terminalEmulationType: TerminalEmulationType;
  sshKeepaliveInterval: number;
  localShellPath: string;
  autoreconnect: boolean;
  backspaceKey: BackspaceKey;
}

export const DEFAULT_TERMINAL_PREFS: Readonly<TerminalPreferences> = Object.freeze({
  themeId: 'vantrel',
  cursorStyle: 'block',
  backgroundMode: 'solid',
  backgroundImageUrl: '',
  fontFamily: "'SF Mono', 'JetBrains Mono', Menlo, monospace",
  fontSize: 13,
  antialiasText: true,
  useBoldFonts: true,
  allowBlinkingText: true,
  displayAnsiColors: true,
  useBrightColorsForBoldText: true,
  dynamicForegroundColors: true,
  cursorBlink: true,
  backgroundColor: '#090a0c',
  textColor: '#b9f3fb',
  boldTextColor: '#d7fbff',
  selectionColor: 'rgba(56, 217, 236, 0.22)',
  cursorColor: '#38d9ec',
  ansiNormal: ['#090a0c', '#ef4444', '#22c55e', '#f59e0b', '#3b82f6', '#43abb6', '#38d9ec', '#b9f3fb'],
  ansiBright: ['#6b7280', '#ff6b6b', '#4ade80', '#f97316', '#60a5fa', '#66c6cf', '#5de7f6', '#d7fbff'],
  scrollbackLines: 5000,
  copyOnSelect: false,
  rightClickPaste: false,
  bellSound: false,
  terminalEmulationType: 'xterm-256color',
  sshKeepaliveInterval: 10,
  localShellPath: '',
  autoreconnect: false,
  backspaceKey: 'del',
});

type Stored = Record<string, unknown>;

function oneOf<T extends string>(value: unknown, allowed: readonly T[], fallback: T): T {
  return typeof value === 'string' && (allowed as readonly string[]).includes(value) ? (value as T) : fallback;
}

function text(value: unknown, fallback: string): string {
  return typeof value === 'string' ? value : fallback;
}

function flag(value: unknown, fallback: boolean): boolean {
  return value === undefined || value === null ? fallback : Boolean(value);
}

function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}

function finiteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/** The colour rule: "#" and six hex digits, or an rgb()/rgba() text, kept trimmed; else the fallback. */
export function colourOr(value: unknown, fallback: string): string {
  if (typeof value !== 'string') return fallback;
  const trimmed = value.trim();
  if (/^#[0-9a-fA-F]{6}$/.test(trimmed) || trimmed.startsWith('rgb(') || trimmed.startsWith('rgba(')) return trimmed;
  return fallback;
}

function palette(value: unknown, fallback: readonly string[]): string[] {
  if (!Array.isArray(value) || value.length !== fallback.length) return [...fallback];
  return value.map((entry, i) => colourOr(entry, fallback[i]));
}

function themeId(value: unknown): TerminalThemeId {
  if (typeof value === 'string' && value.startsWith('custom:')) return value as TerminalThemeId;
  return oneOf(value, TERMINAL_THEME_PRESET_IDS, 'vantrel');
}

function validated(s: Stored): TerminalPreferences {
  const d = DEFAULT_TERMINAL_PREFS;
  return {
    themeId: themeId(s.themeId),
    cursorStyle: oneOf(s.cursorStyle, ['block', 'underline', 'bar'], d.cursorStyle),
    backgroundMode: oneOf(s.backgroundMode, ['solid', 'glass', 'image'], d.backgroundMode),
    backgroundImageUrl: text(s.backgroundImageUrl, d.backgroundImageUrl),
    fontFamily: typeof s.fontFamily === 'string' && s.fontFamily.trim() !== '' ? s.fontFamily : d.fontFamily,
    fontSize: finiteNumber(s.fontSize) ? clamp(s.fontSize, 10, 24) : d.fontSize,
    antialiasText: flag(s.antialiasText, d.antialiasText),
    useBoldFonts: flag(s.useBoldFonts, d.useBoldFonts),
    allowBlinkingText: flag(s.allowBlinkingText, d.allowBlinkingText),
    displayAnsiColors: flag(s.displayAnsiColors, d.displayAnsiColors),
    useBrightColorsForBoldText: flag(s.useBrightColorsForBoldText, d.useBrightColorsForBoldText),
    dynamicForegroundColors: flag(s.dynamicForegroundColors, d.dynamicForegroundColors),
    cursorBlink: flag(s.cursorBlink, d.cursorBlink),
    backgroundColor: colourOr(s.backgroundColor, d.backgroundColor),
    textColor: colourOr(s.textColor, d.textColor),
    boldTextColor: colourOr(s.boldTextColor, d.boldTextColor),
    selectionColor: colourOr(s.selectionColor, d.selectionColor),
    cursorColor: colourOr(s.cursorColor, d.cursorColor),
    ansiNormal: palette(s.ansiNormal, d.ansiNormal),
    ansiBright: palette(s.ansiBright, d.ansiBright),
    scrollbackLines: finiteNumber(s.scrollbackLines) ? clamp(Math.round(s.scrollbackLines), 0, 100000) : d.scrollbackLines,
    copyOnSelect: flag(s.copyOnSelect, d.copyOnSelect),
    rightClickPaste: flag(s.rightClickPaste, d.rightClickPaste),
    bellSound: flag(s.bellSound, d.bellSound),
    terminalEmulationType: oneOf(s.terminalEmulationType, ['xterm', 'xterm-256color', 'xterm-color'], d.terminalEmulationType),
    sshKeepaliveInterval: finiteNumber(s.sshKeepaliveInterval)
      ? clamp(Math.round(s.sshKeepaliveInterval), 0, 120)
      : d.sshKeepaliveInterval,
    localShellPath: text(s.localShellPath, d.localShellPath),
    autoreconnect: flag(s.autoreconnect, d.autoreconnect),
    backspaceKey: s.backspaceKey === 'bs' ? 'bs' : 'del',
  };
}

function defaults(): TerminalPreferences {
  return { ...DEFAULT_TERMINAL_PREFS, ansiNormal: [...DEFAULT_TERMINAL_PREFS.ansiNormal], ansiBright: [...DEFAULT_TERMINAL_PREFS.ansiBright] };
}

/** The stored terminal preferences, each bad field replaced by its default; all defaults when unreadable. */
export function readTerminalPreferences(): TerminalPreferences {
  try {
    const raw = window.localStorage.getItem(TERMINAL_PREFS_STORAGE_KEY);
    if (raw === null) return defaults();
    const parsed: unknown = JSON.parse(raw);
    if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return defaults();
    return validated(parsed as Stored);
  } catch {
    return defaults();
  }
}
