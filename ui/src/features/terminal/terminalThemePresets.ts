import { randomId } from '../../lib/randomId';
import {
  colourOr,
  TERMINAL_THEME_PRESET_IDS,
  type TerminalThemeId,
  type TerminalThemePresetId,
} from '../../model/terminalPreferences';

export interface TerminalThemePalette {
  background: string;
  foreground: string;
  boldTextColor: string;
  cursor: string;
  cursorAccent: string;
  selectionBackground: string;
  /** Black, red, green, yellow, blue, magenta, cyan, white. */
  normal: string[];
  bright: string[];
}

export interface CustomTerminalTheme {
  id: `custom:${string}`;
  name: string;
  palette: TerminalThemePalette;
}

export const CUSTOM_TERMINAL_THEMES_STORAGE_KEY = 'vantrel.v2.customTerminalThemes';
const DEFAULT_CUSTOM_NAME = 'Custom Theme';

// Label, the palette's colours in its field order, and the tint its card's preview fades to.
type PresetRow = [string, string, string, string, string, string, string, string[], string[], string];

const PRESET_ROWS: Record<TerminalThemePresetId, PresetRow> = {
  vantrel: ['Vantrel Dark', '#090a0c', '#b9f3fb', '#d7fbff', '#38d9ec', '#090a0c', 'rgba(56, 217, 236, 0.22)',
    ['#090a0c', '#ef4444', '#22c55e', '#f59e0b', '#3b82f6', '#43abb6', '#38d9ec', '#b9f3fb'],
    ['#6b7280', '#ff6b6b', '#4ade80', '#f97316', '#60a5fa', '#66c6cf', '#5de7f6', '#d7fbff'], '#0e2128'],
  graphite: ['Graphite', '#111317', '#d8dee9', '#eceff4', '#d8dee9', '#111317', 'rgba(216, 222, 233, 0.2)',
    ['#15181d', '#bf616a', '#a3be8c', '#ebcb8b', '#81a1c1', '#b48ead', '#88c0d0', '#d8dee9'],
    ['#5b636f', '#d08770', '#b8d8a5', '#f0d39a', '#8faed0', '#c49fbd', '#98d0df', '#eceff4'], '#2a3136'],
  matrix: ['Matrix', '#060b06', '#6cf88b', '#d0ffe0', '#9aff9a', '#060b06', 'rgba(108, 248, 139, 0.22)',
    ['#031403', '#66c66e', '#6cf88b', '#9ff99a', '#70d887', '#74e69f', '#7af2af', '#a7ffb8'],
    ['#2f6334', '#7ad783', '#86ff9f', '#b5ffb0', '#8df0ac', '#95ffbf', '#9affcf', '#d0ffe0'], '#0e2815'],
  dracula: ['Dracula', '#282a36', '#f8f8f2', '#ffffff', '#f8f8f2', '#282a36', 'rgba(248, 248, 242, 0.2)',
    ['#21222c', '#ff5555', '#50fa7b', '#f1fa8c', '#bd93f9', '#ff79c6', '#8be9fd', '#f8f8f2'],
    ['#6272a4', '#ff6e6e', '#69ff94', '#ffffa5', '#d6acff', '#ff92df', '#a4ffff', '#ffffff'], '#4c3569'],
  nord: ['Nord', '#2e3440', '#d8dee9', '#eceff4', '#eceff4', '#2e3440', 'rgba(136, 192, 208, 0.22)',
    ['#3b4252', '#bf616a', '#a3be8c', '#ebcb8b', '#81a1c1', '#b48ead', '#88c0d0', '#e5e9f0'],
    ['#4c566a', '#d08770', '#b1cfa0', '#f0d399', '#8fb0d1', '#c3a0bc', '#98d0e0', '#eceff4'], '#4c566a'],
  tokyoNight: ['Tokyo Night', '#1a1b26', '#c0caf5', '#d5dcff', '#c0caf5', '#1a1b26', 'rgba(122, 162, 247, 0.24)',
    ['#15161e', '#f7768e', '#9ece6a', '#e0af68', '#7aa2f7', '#bb9af7', '#7dcfff', '#c0caf5'],
    ['#414868', '#ff8da1', '#b5e08a', '#efbd7a', '#8ab4ff', '#caaaef', '#9be2ff', '#d5dcff'], '#25324f'],
  solarizedDark: ['Solarized Dark', '#002b36', '#93a1a1', '#fdf6e3', '#93a1a1', '#002b36', 'rgba(42, 161, 152, 0.25)',
    ['#073642', '#dc322f', '#859900', '#b58900', '#268bd2', '#d33682', '#2aa198', '#eee8d5'],
    ['#586e75', '#ff4b48', '#9db700', '#cfa200', '#3fa4eb', '#ec4f9b', '#43bab1', '#fdf6e3'], '#0f4a53'],
  amber: ['Amber', '#141004', '#ffd58a', '#fff5df', '#ffd58a', '#141004', 'rgba(255, 180, 84, 0.2)',
    ['#0d0a03', '#f78c6c', '#ffd58a', '#ffcb6b', '#ffb454', '#fca7ea', '#ffdca8', '#ffedc7'],
    ['#6b572a', '#ffa07f', '#ffe0a3', '#ffd983', '#ffc06a', '#ffb5f0', '#ffe6bc', '#fff5df'], '#4a2d10'],
};

export interface TerminalThemePreset {
  id: TerminalThemePresetId;
  label: string;
  palette: TerminalThemePalette;
  previewTint: string;
}

export const TERMINAL_THEME_PRESETS: readonly TerminalThemePreset[] = TERMINAL_THEME_PRESET_IDS.map((id) => {
  const [label, background, foreground, boldTextColor, cursor, cursorAccent, selectionBackground, normal, bright, previewTint] =
    PRESET_ROWS[id];
  return {
    id,
    label,
    palette: { background, foreground, boldTextColor, cursor, cursorAccent, selectionBackground, normal, bright },
    previewTint,
  };
});

function copyPalette(palette: TerminalThemePalette): TerminalThemePalette {
  return { ...palette, normal: [...palette.normal], bright: [...palette.bright] };
}

function fallbackPalette(): TerminalThemePalette {
  return copyPalette(TERMINAL_THEME_PRESETS[0].palette);
}

export function isBuiltinTerminalThemeId(id: string): id is TerminalThemePresetId {
  return (TERMINAL_THEME_PRESET_IDS as readonly string[]).includes(id);
}

function colourList(value: unknown, fallback: readonly string[]): string[] {
  if (!Array.isArray(value)) return [...fallback];
  return value.slice(0, 8).map((entry, i) => colourOr(entry, fallback[i]));
}

/** A stored palette made safe: each bad colour replaced by the fallback palette's. */
export function normalizePalette(value: unknown): TerminalThemePalette {
  const stored = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
  const base = fallbackPalette();
  const bright = colourList(stored.bright, base.bright);
  return {
    background: colourOr(stored.background, base.background),
    foreground: colourOr(stored.foreground, base.foreground),
    boldTextColor: colourOr(stored.boldTextColor, bright[7] ?? base.bright[7]),
    cursor: colourOr(stored.cursor, base.cursor),
    cursorAccent: colourOr(stored.cursorAccent, base.cursorAccent),
    selectionBackground: colourOr(stored.selectionBackground, base.selectionBackground),
    normal: colourList(stored.normal, base.normal),
    bright,
  };
}

export function readCustomTerminalThemes(): CustomTerminalTheme[] {
  try {
    const raw = window.localStorage.getItem(CUSTOM_TERMINAL_THEMES_STORAGE_KEY);
    if (raw === null) return [];
    const parsed: unknown = JSON.parse(raw);
    if (!Array.isArray(parsed)) return [];
    const themes: CustomTerminalTheme[] = [];
    for (const entry of parsed) {
      if (typeof entry !== 'object' || entry === null) continue;
      const { id, name, palette } = entry as Record<string, unknown>;
      if (typeof id !== 'string' || !id.startsWith('custom:')) continue;
      const trimmed = typeof name === 'string' ? name.trim() : '';
      themes.push({ id: id as CustomTerminalTheme['id'], name: trimmed || DEFAULT_CUSTOM_NAME, palette: normalizePalette(palette) });
    }
    return themes;
  } catch {
    return [];
  }
}

function writeCustomTerminalThemes(themes: CustomTerminalTheme[]): void {
  window.localStorage.setItem(CUSTOM_TERMINAL_THEMES_STORAGE_KEY, JSON.stringify(themes));
}

export function saveCustomTerminalTheme(name: string, palette: TerminalThemePalette): CustomTerminalTheme {
  const theme: CustomTerminalTheme = {
    id: `custom:${randomId()}`,
    name: name.trim() || DEFAULT_CUSTOM_NAME,
    palette: normalizePalette(palette),
  };
  writeCustomTerminalThemes([...readCustomTerminalThemes(), theme]);
  return theme;
}

export function renameCustomTerminalTheme(id: string, name: string): boolean {
  const trimmed = name.trim();
  if (!trimmed) return false;
  const themes = readCustomTerminalThemes();
  const theme = themes.find((t) => t.id === id);
  if (!theme) return false;
  theme.name = trimmed;
  writeCustomTerminalThemes(themes);
  return true;
}

export function deleteCustomTerminalTheme(id: string): boolean {
  const themes = readCustomTerminalThemes();
  const kept = themes.filter((t) => t.id !== id);
  if (kept.length === themes.length) return false;
  writeCustomTerminalThemes(kept);
  return true;
}

export function terminalThemePreset(id: TerminalThemeId | string): TerminalThemePalette {
  if (isBuiltinTerminalThemeId(id)) return copyPalette(TERMINAL_THEME_PRESETS.find((p) => p.id === id)!.palette);
  if (id.startsWith('custom:')) {
    const custom = readCustomTerminalThemes().find((t) => t.id === id);
    if (custom) return custom.palette;
  }
  return fallbackPalette();
}
