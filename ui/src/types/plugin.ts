/** The plugin types as plugin code receives and produces them; every string is plain text. */

export interface PluginManifest {
  id: string;
  name: string;
  version: string;
  description: string;
  main: string;
  hooks?: string[];
}

export interface InstalledPlugin {
  manifest: PluginManifest;
  enabled: boolean;
  installedAt: string;
  dir: string;
}

export const PLUGIN_ACTION_ICONS = [
  'cpu',
  'memory',
  'disk',
  'activity',
  'gauge',
  'clock',
  'list',
  'shield',
  'key',
  'file',
  'alert',
  'database',
  'check',
  'bolt',
  'pencil',
  'checklist',
] as const;
export type PluginActionIcon = (typeof PLUGIN_ACTION_ICONS)[number];

export const PLUGIN_BADGE_TONES = ['critical', 'high', 'medium', 'info'] as const;
export type PluginActionBadgeTone = (typeof PLUGIN_BADGE_TONES)[number];

export interface PluginCopy {
  label: string;
  text: string;
}

export interface PluginActionPanelGroup {
  label: string;
  items: string[];
}

export interface PluginDiffModalRow {
  left?: string;
  right?: string;
  kind: 'only-left' | 'only-right' | 'shared';
}

export interface PluginDiffModal {
  type: 'diff';
  titleLeft: string;
  titleRight: string;
  rows: PluginDiffModalRow[];
}

export type PluginTileModal = PluginDiffModal;

export interface PluginActionPanelTile {
  id: string;
  label: string;
  value: string;
  caption?: string;
  icon?: PluginActionIcon;
  progress?: number;
  tone?: PluginActionBadgeTone;
  copy?: PluginCopy;
  modal?: PluginTileModal;
  wide?: boolean;
}

export interface PluginActionPanelItem {
  id: string;
  title: string;
  subtitle?: string;
  detail?: string;
  badge?: { text: string; tone?: PluginActionBadgeTone };
  progress?: number;
  copy?: PluginCopy;
  dismissible?: boolean;
}

export interface PluginActionPanelData {
  panelId: string;
  /** The plugin that showed the panel, set by the host: its panel ids are its own choice. */
  pluginId?: string;
  title: string;
  subtitle?: string;
  groups?: PluginActionPanelGroup[];
  tiles?: PluginActionPanelTile[];
  items?: PluginActionPanelItem[];
  copy?: PluginCopy;
  emptyText?: string;
  refreshable?: boolean;
  icon?: PluginActionIcon;
}

export interface PluginSidebarWidgetItem {
  id: string;
  text: string;
  done?: boolean;
  meta?: string;
}

export interface PluginSidebarWidgetData {
  pluginId: string;
  title: string;
  items: PluginSidebarWidgetItem[];
  icon?: PluginActionIcon;
  accentColor?: string;
  inputPlaceholder?: string;
  emptyText?: string;
}

export type PluginEventHandler = (...payload: unknown[]) => unknown;

/** The object handed to plugin code. */
export interface PluginAPI {
  on(event: string, handler: PluginEventHandler): void;
  ssh: { exec(hostId: string, command: string): Promise<string> };
  notify: { info(message: string): void; warn(message: string): void; error(message: string): void };
  ui: {
    showPanel(data: PluginActionPanelData): void;
    registerSidebarWidget(data: PluginSidebarWidgetData): void;
  };
}
