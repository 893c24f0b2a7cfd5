import { joinRemotePath, parentRemotePath } from './sftpPaths';
import type { SftpListItem, SftpReply, SftpTransport } from './sftpTransport';
import type { TransferRows } from './transferRows';

export interface SelectedEntry {
  path: string;
  name: string;
  isDir: boolean;
}

export interface SftpContextMenuState {
  x: number;
  y: number;
  kind: 'entry' | 'area';
  path?: string;
}

export type CreateMode = 'folder' | 'file';

export type SftpDialog =
  | { kind: 'create'; mode: CreateMode; name: string; folder: string }
  | { kind: 'move'; entry: SelectedEntry; destination: string }
  | { kind: 'rename'; entry: SelectedEntry; name: string }
  | { kind: 'delete'; entry: SelectedEntry };

export type Listing = { files: SftpListItem[] } | { error: string };

/** What one file-browser panel shows. */
export interface SftpPanelData {
  currentPath: string;
  pathDraft: string;
  items: SftpListItem[];
  expanded: Readonly<Record<string, boolean>>;
  childLists: Readonly<Record<string, SftpListItem[]>>;
  loadingChildren: Readonly<Record<string, boolean>>;
  selectedPath: string | null;
  selectedEntry: SelectedEntry | null;
  contextMenu: SftpContextMenuState | null;
  // The folder of the newest listing under way, and the folder whose listing the rows show.
  loadingPath: string | null;
  listedPath: string | null;
  error: string | null;
  draggedPath: string | null;
  dropActive: boolean;
  dropTargetPath: string | null;
  uploading: boolean;
  transfers: TransferRows;
  dialog: SftpDialog | null;
}

export const EMPTY_PANEL: SftpPanelData = {
  currentPath: '/',
  pathDraft: '/',
  items: [],
  expanded: {},
  childLists: {},
  loadingChildren: {},
  selectedPath: null,
  selectedEntry: null,
  contextMenu: null,
  loadingPath: null,
  listedPath: null,
  error: null,
  draggedPath: null,
  dropActive: false,
  dropTargetPath: null,
  uploading: false,
  transfers: {},
  dialog: null,
};

type Change = Partial<SftpPanelData>;

const COLLAPSED: Change = { expanded: {}, childLists: {}, loadingChildren: {} };

/** A new session, transport, pane or host: the tree and the transfer rows of the old one go. */
export const STARTED_OVER: Change = { ...COLLAPSED, transfers: {} };

/** The path typed into the field and not submitted, or null when the field shows what is listed or asked for. */
export function unsubmittedDraft(s: Pick<SftpPanelData, 'pathDraft' | 'currentPath' | 'loadingPath'>): string | null {
  return s.pathDraft !== s.currentPath && s.pathDraft !== s.loadingPath ? s.pathDraft : null;
}

export function listingStarted(path: string): Change {
  return { loadingPath: path, error: null, pathDraft: path };
}

/** The newest listing arrived: a failure keeps the folder and empties the view; another folder collapses the tree. */
export function listingArrived(s: SftpPanelData, path: string, listing: Listing): Change {
  if ('error' in listing) return { items: [], listedPath: null, pathDraft: s.currentPath, error: listing.error, loadingPath: null };
  return {
    ...(path !== s.currentPath ? COLLAPSED : {}),
    items: listing.files,
    listedPath: path,
    currentPath: path,
    selectedPath: path,
    loadingPath: null,
  };
}

/** The open folders re-listed by a refresh; one whose listing failed keeps its old rows. */
export function childrenRefreshed(s: SftpPanelData, open: readonly string[], listings: readonly Listing[]): Change {
  const childLists = { ...s.childLists };
  open.forEach((path, index) => {
    const listing = listings[index];
    if (listing && 'files' in listing) childLists[path] = listing.files;
  });
  return { childLists };
}

export function openFolders(s: SftpPanelData): string[] {
  return Object.keys(s.expanded).filter((path) => s.expanded[path]);
}

/** A folder's arrow clicked: it opens or closes; `list` says whether its rows must be fetched. */
export function expansionToggled(s: SftpPanelData, path: string): { change: Change; list: boolean } {
  const opening = !s.expanded[path];
  const list = opening && !s.childLists[path] && !s.loadingChildren[path];
  return {
    change: {
      selectedPath: path,
      expanded: { ...s.expanded, [path]: opening },
      ...(list ? { loadingChildren: { ...s.loadingChildren, [path]: true } } : {}),
    },
    list,
  };
}

/** A folder's own listing arrived: its rows, or the folder closed again with the error. */
export function childrenArrived(s: SftpPanelData, path: string, listing: Listing): Change {
  const { [path]: _done, ...loadingChildren } = s.loadingChildren;
  if ('files' in listing) return { loadingChildren, childLists: { ...s.childLists, [path]: listing.files } };
  return { loadingChildren, expanded: { ...s.expanded, [path]: false }, error: listing.error };
}

export function entryDialog(kind: 'move' | 'rename' | 'delete', entry: SelectedEntry): SftpDialog {
  if (kind === 'move') return { kind, entry, destination: entry.path };
  if (kind === 'rename') return { kind, entry, name: entry.name };
  return { kind, entry };
}

export interface DialogOperation {
  run(transport: SftpTransport): Promise<SftpReply>;
  /** The operation moved or removed the selected entry. */
  forgetsSelection: boolean;
}

/** What submitting the dialog does, or null while a required field is empty. */
export function dialogOperation(dialog: SftpDialog, currentPath: string): DialogOperation | null {
  switch (dialog.kind) {
    case 'create': {
      const name = dialog.name.trim();
      if (!name) return null;
      const target = joinRemotePath(dialog.folder.trim() || currentPath, name);
      return { run: (t) => (dialog.mode === 'folder' ? t.mkdir(target) : t.createFile(target)), forgetsSelection: false };
    }
    case 'move': {
      const destination = dialog.destination.trim();
      if (!destination) return null;
      return { run: (t) => t.move(dialog.entry.path, destination), forgetsSelection: true };
    }
    case 'rename': {
      const name = dialog.name.trim();
      if (!name) return null;
      return { run: (t) => t.move(dialog.entry.path, joinRemotePath(parentRemotePath(dialog.entry.path), name)), forgetsSelection: true };
    }
    case 'delete':
      return { run: (t) => t.delete(dialog.entry.path, dialog.entry.isDir), forgetsSelection: true };
  }
}
