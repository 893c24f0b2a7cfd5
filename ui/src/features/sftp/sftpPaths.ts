import type { SftpListItem } from './sftpTransport';

/** The folder and a name inside it; remote paths always use "/". */
export function joinRemotePath(base: string, name: string): string {
  if (base === '/') return `/${name}`;
  return `${base.endsWith('/') ? base.slice(0, -1) : base}/${name}`;
}

export function parentRemotePath(path: string): string {
  const parts = path.split('/').filter((part) => part !== '');
  return `/${parts.slice(0, -1).join('/')}`;
}

export interface Breadcrumb {
  label: string;
  path: string;
}

export function pathParts(path: string): Breadcrumb[] {
  const crumbs: Breadcrumb[] = [{ label: '/', path: '/' }];
  let accumulated = '';
  for (const segment of path.split('/').filter((part) => part !== '')) {
    accumulated += `/${segment}`;
    crumbs.push({ label: segment, path: accumulated });
  }
  return crumbs;
}

/** Where an upload of a file named `name` lands in `folder`. */
export function uploadTargetPath(folder: string, name: string): string {
  return `${folder.replace(/\/+$/, '')}/${name}`.replace(/\/{2,}/g, '/');
}

/** A typed path as a folder to list: trimmed, without repeated or trailing slashes, "/" when empty. */
export function normalizedFolder(path: string | null | undefined): string {
  const collapsed = (path?.trim() ?? '').replace(/\/{2,}/g, '/');
  return collapsed.length > 1 ? collapsed.replace(/\/$/, '') : collapsed || '/';
}

const collator = new Intl.Collator();

/** Folders first, then by name in the locale's order. */
export function sortItems(items: readonly SftpListItem[]): SftpListItem[] {
  return [...items].sort((a, b) => {
    const aDir = a.type === 'd';
    const bDir = b.type === 'd';
    if (aDir !== bDir) return aDir ? -1 : 1;
    return collator.compare(a.name, b.name);
  });
}
