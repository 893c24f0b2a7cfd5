import type { PluginDiffModalRow } from '../../types/plugin';

export function lastSegment(path: string): string {
  const parts = path.replace(/\/+$/, '').split('/');
  return parts[parts.length - 1] || path;
}

/** A column head's path: "..." and the last two segments when it has more than two. */
export function shortPath(path: string): string {
  const segments = path.replace(/\/+$/, '').split('/').filter((s) => s !== '');
  return segments.length > 2 ? `.../${segments.slice(-2).join('/')}` : path;
}

export function diffCounts(rows: readonly PluginDiffModalRow[]) {
  return {
    left: rows.filter((r) => r.kind === 'only-left').length,
    right: rows.filter((r) => r.kind === 'only-right').length,
    shared: rows.filter((r) => r.kind === 'shared').length,
  };
}
