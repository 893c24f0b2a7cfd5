import type { PluginSidebarWidgetData, PluginSidebarWidgetItem } from '../../types/plugin';

export const DEFAULT_ACCENT = '#38d9ec';

/** A widget registered again replaces the one of its plugin in place; a new one goes last. */
export function registerWidget(widgets: readonly PluginSidebarWidgetData[], data: PluginSidebarWidgetData): PluginSidebarWidgetData[] {
  const at = widgets.findIndex((w) => w.pluginId === data.pluginId);
  return at < 0 ? [...widgets, data] : widgets.map((w, i) => (i === at ? data : w));
}

export function isChecklist(items: readonly PluginSidebarWidgetItem[]): boolean {
  return items.some((item) => typeof item.done === 'boolean');
}

/** The count pill: done/total for a checklist, else the number of items; null without items. */
export function widgetCount(items: readonly PluginSidebarWidgetItem[]): string | null {
  if (items.length === 0) return null;
  return isChecklist(items) ? `${items.filter((i) => i.done === true).length}/${items.length}` : String(items.length);
}

function glowOf(hex: string): string | null {
  if (hex.length < 7) return null;
  const parts = [hex.slice(1, 3), hex.slice(3, 5), hex.slice(5, 7)];
  if (!parts.every((p) => /^[0-9a-f]{2}$/i.test(p))) return null;
  const [r, g, b] = parts.map((p) => parseInt(p, 16));
  return `rgba(${r}, ${g}, ${b}, 0.15)`;
}

/** The widget's accent and its glow (the accent at alpha 0.15, else the default's glow). */
export function widgetAccent(accentColor: string | undefined): { accent: string; glow: string } {
  const accent = accentColor ?? DEFAULT_ACCENT;
  return { accent, glow: glowOf(accent) ?? (glowOf(DEFAULT_ACCENT) as string) };
}
