import type { ReactNode } from 'react';

// Line icons at 24 units, drawn with the current colour.
const PATHS: Record<string, ReactNode> = {
  cpu: <path d="M7 7h10v10H7zM10 10h4v4h-4zM9 3v4M15 3v4M9 17v4M15 17v4M3 9h4M3 15h4M17 9h4M17 15h4" />,
  memory: <path d="M3 8h18v8H3zM7 8v8M11 8v8M15 8v8M6 16v3M18 16v3" />,
  disk: <path d="M4 6c0-1.7 3.6-3 8-3s8 1.3 8 3v12c0 1.7-3.6 3-8 3s-8-1.3-8-3zM4 6c0 1.7 3.6 3 8 3s8-1.3 8-3" />,
  activity: <path d="M3 12h4l3-8 4 16 3-8h4" />,
  gauge: <path d="M4 17a8 8 0 1 1 16 0M12 17l4-6" />,
  clock: <path d="M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM12 7v5l3 3" />,
  list: <path d="M9 6h11M9 12h11M9 18h11M4 6h1M4 12h1M4 18h1" />,
  shield: <path d="M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z" />,
  key: <path d="M8 14a4 4 0 1 1 3.5-6H21v3h-2v3h-3v-3h-4.5A4 4 0 0 1 8 14z" />,
  file: <path d="M6 3h8l4 4v14H6zM14 3v4h4" />,
  alert: <path d="M12 3l10 18H2zM12 10v5M12 18v.5" />,
  database: <path d="M4 6c0-1.7 3.6-3 8-3s8 1.3 8 3-3.6 3-8 3-8-1.3-8-3zM4 6v12c0 1.7 3.6 3 8 3s8-1.3 8-3V6M4 12c0 1.7 3.6 3 8 3s8-1.3 8-3" />,
  check: <path d="M5 12l5 5 9-10" />,
  bolt: <path d="M13 2L4 14h7l-1 8 9-12h-7z" />,
  pencil: <path d="M4 20l1-5L16 4l4 4L9 19zM14 6l4 4" />,
  checklist: <path d="M4 6l2 2 3-3M4 13l2 2 3-3M12 7h8M12 14h8M12 20h8" />,
};

/** The icons the floating panels draw; others show as a dot. */
export const PANEL_ICONS: ReadonlySet<string> = new Set(['cpu', 'memory', 'disk', 'activity', 'gauge', 'clock', 'list', 'shield', 'key', 'file', 'alert', 'database', 'check', 'bolt']);
/** The icons the sidebar widgets draw; others show as a dot. */
export const WIDGET_ICONS: ReadonlySet<string> = new Set(['pencil', 'checklist', 'check', 'list', 'bolt', 'file']);

export function PluginIcon({ name, drawn, size = 14 }: { name: string | undefined; drawn: ReadonlySet<string>; size?: number }) {
  if (!name || !drawn.has(name)) return <span className="plugin-icon-dot" aria-hidden="true" />;
  return (
    <svg className="plugin-icon" width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      {PATHS[name]}
    </svg>
  );
}
