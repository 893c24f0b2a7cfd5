import type { InstalledPlugin, PluginActionPanelData } from '../../types/plugin';
import { isPlainObject } from './plainData';

export const POSITIONS_KEY = 'vantrel.pluginActionPanel.positions';
export const DISMISSED_KEY = 'vantrel.pluginActionPanel.dismissed';

export interface PanelPosition {
  x: number;
  y: number;
}
export type PanelPositions = Record<string, PanelPosition>;

const EDGE = 12;
const PANEL_STEP = 336;
const PANEL_SPAN = 340;
const KEPT_WIDTH = 280;
const KEPT_HEIGHT = 64;

/** The panel's namespace: its id up to the first ":". */
export function panelNamespace(panelId: string): string {
  const colon = panelId.indexOf(':');
  return colon < 0 ? panelId : panelId.slice(0, colon);
}

export function rowKey(panelId: string, rowId: string): string {
  return `${panelId}:${rowId}`;
}

function readJson(text: string | null): unknown {
  if (text === null) return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

/** The stored positions: members whose x and y are both numbers. */
export function parsePositions(text: string | null): PanelPositions {
  const value = readJson(text);
  if (!isPlainObject(value)) return {};
  const positions: PanelPositions = {};
  for (const [namespace, position] of Object.entries(value)) {
    if (isPlainObject(position) && typeof position.x === 'number' && typeof position.y === 'number') positions[namespace] = { x: position.x, y: position.y };
  }
  return positions;
}

/** The stored dismissed rows: the string elements. */
export function parseDismissed(text: string | null): string[] {
  const value = readJson(text);
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];
}

/**
 * Where a panel sits: its namespace's stored place, else lined up from the right edge just below
 * `clearTop` (the lowest edge of the tab bar and the top row of pane headers).
 */
export function panelPosition(positions: PanelPositions, namespace: string, index: number, windowWidth: number, clearTop: number): PanelPosition {
  return positions[namespace] ?? { x: Math.max(EDGE, windowWidth - PANEL_SPAN - index * PANEL_STEP), y: clearTop + EDGE };
}

/** A dragged panel's place, kept within the window so that its header stays reachable. */
export function clampDrag(pointer: PanelPosition, offset: PanelPosition, windowWidth: number, windowHeight: number): PanelPosition {
  return {
    x: Math.min(Math.max(EDGE, pointer.x - offset.x), Math.max(EDGE, windowWidth - KEPT_WIDTH)),
    y: Math.min(Math.max(EDGE, pointer.y - offset.y), Math.max(EDGE, windowHeight - KEPT_HEIGHT)),
  };
}

export interface PanelsState {
  panels: PluginActionPanelData[];
  hidden: boolean;
  closed: ReadonlySet<string>;
  hiddenByUser: boolean;
}

export const INITIAL_PANELS: PanelsState = { panels: [], hidden: false, closed: new Set(), hiddenByUser: false };

/** The state after a plugin's panel data arrived. */
export function panelArrived(state: PanelsState, data: PluginActionPanelData): PanelsState {
  const namespace = panelNamespace(data.panelId);
  if (state.closed.has(namespace)) return state;
  if (state.hiddenByUser) return { ...state, closed: new Set([...state.closed, namespace]) };
  const at = state.panels.findIndex((p) => panelNamespace(p.panelId) === namespace);
  const panels = at < 0 ? [...state.panels, data] : state.panels.map((p, i) => (i === at ? data : p));
  return { ...state, panels, hidden: false };
}

export function panelClosed(state: PanelsState, namespace: string): PanelsState {
  return {
    ...state,
    closed: new Set([...state.closed, namespace]),
    panels: state.panels.filter((p) => panelNamespace(p.panelId) !== namespace),
  };
}

/** The hide-panels key: hides every shown panel and its namespace, or brings them back. */
export function hideToggled(state: PanelsState, shown: readonly PluginActionPanelData[]): PanelsState {
  if (state.hiddenByUser) return { ...state, hidden: false, hiddenByUser: false, closed: new Set() };
  return { ...state, hidden: true, hiddenByUser: true, closed: new Set([...state.closed, ...shown.map((p) => panelNamespace(p.panelId))]) };
}

/** The panels drawn: none while hidden, and none that a disabled plugin showed or whose namespace is its id. */
export function drawnPanels(state: PanelsState, plugins: readonly InstalledPlugin[]): PluginActionPanelData[] {
  if (state.hidden) return [];
  const disabled = new Set(plugins.filter((p) => !p.enabled).map((p) => p.manifest.id));
  return state.panels.filter((p) => !disabled.has(panelNamespace(p.panelId)) && !(p.pluginId !== undefined && disabled.has(p.pluginId)));
}

/**
 * The dismissed rows after a panel arrived: that panel's keys are kept only for the rows it
 * still lists, so the stored list holds no more than the rows that exist.
 */
export function pruneDismissed(dismissed: readonly string[], panel: PluginActionPanelData): string[] {
  const prefix = `${panel.panelId}:`;
  const rows = new Set((panel.items ?? []).map((item) => rowKey(panel.panelId, item.id)));
  return dismissed.filter((key) => !key.startsWith(prefix) || rows.has(key));
}

/** A progress value as the bar and the number draw it. */
export function clampPercent(progress: number): number {
  return Math.min(100, Math.max(0, progress));
}

/** Whether a panel shows a diff tile that has no diff yet and is not in sync (it asks for a rescan). */
export function hasStaleDiffTile(panels: readonly PluginActionPanelData[]): boolean {
  return panels.some((panel) => (panel.tiles ?? []).some((tile) => tile.id.startsWith('diff-') && !tile.modal && tile.value !== 'in sync'));
}
