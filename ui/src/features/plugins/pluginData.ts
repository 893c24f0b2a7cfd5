import {
  PLUGIN_BADGE_TONES,
  type PluginActionBadgeTone,
  type PluginActionIcon,
  type PluginActionPanelData,
  type PluginActionPanelGroup,
  type PluginActionPanelItem,
  type PluginActionPanelTile,
  type PluginCopy,
  type PluginDiffModal,
  type PluginDiffModalRow,
  type PluginSidebarWidgetData,
  type PluginSidebarWidgetItem,
} from '../../types/plugin';
import { defined, isPlainObject, listOf, optionalBoolean, optionalNumber, optionalString } from './plainData';

// Panel and widget data as a plugin sends it, rebuilt from the members we know with the types
// they must have: what is missing or mistyped is dropped, and a record without its required
// texts is refused.

function tone(value: unknown): PluginActionBadgeTone | undefined {
  return (PLUGIN_BADGE_TONES as readonly unknown[]).includes(value) ? (value as PluginActionBadgeTone) : undefined;
}

// Any name passes: a component draws a name it does not know as a neutral dot.
function icon(value: unknown): PluginActionIcon | undefined {
  return optionalString(value) as PluginActionIcon | undefined;
}

function copy(value: unknown): PluginCopy | undefined {
  if (!isPlainObject(value) || typeof value.text !== 'string') return undefined;
  return { label: typeof value.label === 'string' ? value.label : '', text: value.text };
}

function group(value: unknown): PluginActionPanelGroup | null {
  if (!isPlainObject(value) || typeof value.label !== 'string') return null;
  return { label: value.label, items: listOf(value.items, (item) => (typeof item === 'string' ? item : null)) };
}

const ROW_KINDS: readonly unknown[] = ['only-left', 'only-right', 'shared'];

function diffRow(value: unknown): PluginDiffModalRow | null {
  if (!isPlainObject(value) || !ROW_KINDS.includes(value.kind)) return null;
  return defined({ left: optionalString(value.left), right: optionalString(value.right), kind: value.kind as PluginDiffModalRow['kind'] });
}

function modal(value: unknown): PluginDiffModal | undefined {
  if (!isPlainObject(value) || value.type !== 'diff') return undefined;
  if (typeof value.titleLeft !== 'string' || typeof value.titleRight !== 'string') return undefined;
  return { type: 'diff', titleLeft: value.titleLeft, titleRight: value.titleRight, rows: listOf(value.rows, diffRow) };
}

function tile(value: unknown): PluginActionPanelTile | null {
  if (!isPlainObject(value)) return null;
  const { id, label } = value;
  if (typeof id !== 'string' || typeof label !== 'string' || typeof value.value !== 'string') return null;
  return defined({
    id,
    label,
    value: value.value,
    caption: optionalString(value.caption),
    icon: icon(value.icon),
    progress: optionalNumber(value.progress),
    tone: tone(value.tone),
    copy: copy(value.copy),
    modal: modal(value.modal),
    wide: optionalBoolean(value.wide),
  });
}

function badge(value: unknown): PluginActionPanelItem['badge'] {
  if (!isPlainObject(value) || typeof value.text !== 'string') return undefined;
  return defined({ text: value.text, tone: tone(value.tone) });
}

function item(value: unknown): PluginActionPanelItem | null {
  if (!isPlainObject(value) || typeof value.id !== 'string' || typeof value.title !== 'string') return null;
  return defined({
    id: value.id,
    title: value.title,
    subtitle: optionalString(value.subtitle),
    detail: optionalString(value.detail),
    badge: badge(value.badge),
    progress: optionalNumber(value.progress),
    copy: copy(value.copy),
    dismissible: optionalBoolean(value.dismissible),
  });
}

/** The panel a plugin asked for, or null when it is not one. */
export function readPanelData(value: unknown): PluginActionPanelData | null {
  if (!isPlainObject(value) || typeof value.panelId !== 'string' || value.panelId === '' || typeof value.title !== 'string') return null;
  return defined({
    panelId: value.panelId,
    title: value.title,
    subtitle: optionalString(value.subtitle),
    groups: Array.isArray(value.groups) ? listOf(value.groups, group) : undefined,
    tiles: Array.isArray(value.tiles) ? listOf(value.tiles, tile) : undefined,
    items: Array.isArray(value.items) ? listOf(value.items, item) : undefined,
    copy: copy(value.copy),
    emptyText: optionalString(value.emptyText),
    refreshable: optionalBoolean(value.refreshable),
    icon: icon(value.icon),
  });
}

function widgetItem(value: unknown): PluginSidebarWidgetItem | null {
  if (!isPlainObject(value) || typeof value.id !== 'string' || typeof value.text !== 'string') return null;
  return defined({ id: value.id, text: value.text, done: optionalBoolean(value.done), meta: optionalString(value.meta) });
}

/** The sidebar widget a plugin registered, or null when it is not one. */
export function readWidgetData(value: unknown): PluginSidebarWidgetData | null {
  if (!isPlainObject(value) || typeof value.pluginId !== 'string' || value.pluginId === '' || typeof value.title !== 'string') return null;
  return defined({
    pluginId: value.pluginId,
    title: value.title,
    items: listOf(value.items, widgetItem),
    icon: icon(value.icon),
    accentColor: optionalString(value.accentColor),
    inputPlaceholder: optionalString(value.inputPlaceholder),
    emptyText: optionalString(value.emptyText),
  });
}
