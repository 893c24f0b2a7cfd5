import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent } from 'react';
import { pluginEvents } from '../../services/pluginEvents';
import { useAppStore } from '../../store/useAppStore';
import { isDesktopFileDrag, withDesktopPaths } from './desktopDrop';
import { filesOfDataTransfer, NO_DROPPED_FILES } from './droppedFiles';
import { openFileInEditor } from './editorOpener';
import { createLocalSftpTransport } from './localSftpTransport';
import { joinRemotePath, normalizedFolder, parentRemotePath, sortItems } from './sftpPaths';
import type { DroppedFile, SftpListItem, SftpReply, SftpTransport } from './sftpTransport';
import { applyProgress, newTransferId, type TransferRows } from './transferRows';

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

export interface SftpDraggedReference {
  kind: 'sftp-file-reference';
  hostId: string | null;
  remotePath: string;
  name: string;
}

export const SFTP_FILE_REF_TYPE = 'application/x-vantrel-sftp-file-ref';

export type CreateMode = 'folder' | 'file';

export type SftpDialog =
  | { kind: 'create'; mode: CreateMode; name: string; folder: string }
  | { kind: 'move'; entry: SelectedEntry; destination: string }
  | { kind: 'rename'; entry: SelectedEntry; name: string }
  | { kind: 'delete'; entry: SelectedEntry };

export interface SftpPanelControllerOptions {
  paneId: string;
  sessionId: string;
  transport?: SftpTransport;
  initialPath?: string;
}

type Listing = { files: SftpListItem[] } | { error: string };

async function listSorted(transport: SftpTransport, path: string): Promise<Listing> {
  try {
    const reply = await transport.list(path);
    if (reply.error) return { error: reply.error };
    return { files: sortItems(reply.files ?? []) };
  } catch (error) {
    return { error: error instanceof Error ? error.message : String(error) };
  }
}

async function settle(run: () => Promise<SftpReply>): Promise<string | null> {
  try {
    return (await run()).error ?? null;
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
}

function hasFiles(event: DragEvent): boolean {
  return isDesktopFileDrag([...(event.dataTransfer?.types ?? [])]);
}

/** Every state and action of one file-browser panel. */
export function useSftpPanelController({ paneId, sessionId, transport: given, initialPath }: SftpPanelControllerOptions) {
  const transport = useMemo(() => given ?? createLocalSftpTransport(sessionId), [given, sessionId]);
  const hostId = useAppStore((s) => s.panes[paneId]?.hostId ?? null);

  const [currentPath, setCurrentPath] = useState('/');
  const [pathDraft, setPathDraft] = useState('/');
  const [items, setItems] = useState<SftpListItem[]>([]);
  const [expanded, setExpanded] = useState<Record<string, boolean>>({});
  const [childLists, setChildLists] = useState<Record<string, SftpListItem[]>>({});
  const [loadingChildren, setLoadingChildren] = useState<Record<string, boolean>>({});
  const [selectedPath, setSelectedPath] = useState<string | null>(null);
  const [selectedEntry, setSelectedEntry] = useState<SelectedEntry | null>(null);
  const [contextMenu, setContextMenu] = useState<SftpContextMenuState | null>(null);
  // The folder of the newest listing under way, and the folder whose listing the rows show.
  const [loadingPath, setLoadingPath] = useState<string | null>(null);
  const [listedPath, setListedPath] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [draggedPath, setDraggedPath] = useState<string | null>(null);
  const [dropActive, setDropActive] = useState(false);
  const [dropTargetPath, setDropTargetPath] = useState<string | null>(null);
  const [uploading, setUploading] = useState(false);
  const [transfers, setTransfers] = useState<TransferRows>({});
  const [dialog, setDialog] = useState<SftpDialog | null>(null);

  // Only the newest listing may change the panel; the count runs on across reconnects, so a
  // reply of the old session is dropped as well.
  const generation = useRef(0);
  // Bumped when the panel starts over on another session: child listings of the old one are dropped.
  const epoch = useRef(0);
  const current = useRef('/');
  // What the asynchronous actions read of the tree at the moment they run.
  const expandedNow = useRef(expanded);
  const childListsNow = useRef(childLists);
  const loadingChildrenNow = useRef(loadingChildren);
  useLayoutEffect(() => {
    expandedNow.current = expanded;
    childListsNow.current = childLists;
    loadingChildrenNow.current = loadingChildren;
  }, [expanded, childLists, loadingChildren]);

  const collapseAll = useCallback(() => {
    setExpanded({});
    setChildLists({});
    setLoadingChildren({});
  }, []);

  const loadList = useCallback(
    async (requested: string) => {
      const path = normalizedFolder(requested);
      const mine = ++generation.current;
      setLoadingPath(path);
      setError(null);
      setPathDraft(path);
      const listing = await listSorted(transport, path);
      if (mine !== generation.current) return;
      if ('error' in listing) {
        setItems([]);
        setListedPath(null);
        setPathDraft(current.current);
        setError(listing.error);
      } else {
        setItems(listing.files);
        setListedPath(path);
        pluginEvents.emit('sftp:directory_listed', { files: listing.files, hostId, sessionId: transport.id, path });
        if (path !== current.current) collapseAll();
        current.current = path;
        setCurrentPath(path);
        setSelectedPath(path);
        const store = useAppStore.getState();
        const pane = store.panes[paneId];
        if (pane && normalizedFolder(pane.workspacePath) !== path) store.setPane(paneId, { workspacePath: path });
      }
      setLoadingPath(null);
    },
    [transport, hostId, paneId, collapseAll],
  );

  const refreshCurrent = useCallback(async () => {
    const before = generation.current;
    const startedIn = epoch.current;
    const open = Object.keys(expandedNow.current).filter((path) => expandedNow.current[path]);
    const [, ...children] = await Promise.all([loadList(current.current), ...open.map((path) => listSorted(transport, path))]);
    if (generation.current !== before + 1 || epoch.current !== startedIn) return;
    setChildLists((lists) => {
      const next = { ...lists };
      open.forEach((path, index) => {
        const listing = children[index];
        if (listing && 'files' in listing) next[path] = listing.files;
      });
      return next;
    });
  }, [loadList, transport]);

  // A new session, transport, pane or host starts the panel over: the tree and the transfer
  // rows of the old one go at once, and the start folder is listed.
  const startToken = useMemo(() => ({ transport, paneId, hostId }), [transport, paneId, hostId]);
  const [startedFor, setStartedFor] = useState(startToken);
  if (startedFor !== startToken) {
    setStartedFor(startToken);
    setExpanded({});
    setChildLists({});
    setLoadingChildren({});
    setTransfers({});
  }
  useEffect(() => {
    epoch.current += 1;
    const workspacePath = useAppStore.getState().panes[startToken.paneId]?.workspacePath;
    // Listing is the panel's exchange with the session: it shows its loading state at once.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void loadList(initialPath?.trim() || workspacePath?.trim() || '/');
    // The start folder is read once per start, not followed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [startToken]);

  useEffect(() => transport.onProgress((event) => setTransfers((rows) => applyProgress(rows, event, transport.id))), [transport]);

  const toggleDirectory = useCallback(
    async (path: string) => {
      setSelectedPath(path);
      const opening = !expandedNow.current[path];
      setExpanded((flags) => ({ ...flags, [path]: opening }));
      if (!opening || childListsNow.current[path] || loadingChildrenNow.current[path]) return;
      const startedIn = epoch.current;
      setLoadingChildren((flags) => ({ ...flags, [path]: true }));
      const listing = await listSorted(transport, path);
      if (epoch.current !== startedIn) return;
      setLoadingChildren((flags) => {
        const { [path]: _done, ...rest } = flags;
        return rest;
      });
      if ('files' in listing) {
        setChildLists((lists) => ({ ...lists, [path]: listing.files }));
      } else {
        setExpanded((flags) => ({ ...flags, [path]: false }));
        setError(listing.error);
      }
    },
    [transport],
  );

  const openEntry = useCallback(
    (entry: SelectedEntry) => {
      if (entry.isDir) void loadList(entry.path);
      else if (hostId) openFileInEditor({ hostId, editorPath: entry.path });
    },
    [loadList, hostId],
  );

  const selectEntry = useCallback((entry: SelectedEntry) => {
    setSelectedPath(entry.path);
    setSelectedEntry(entry);
  }, []);

  const openCreateDialog = useCallback((folder = '', mode: CreateMode = 'folder') => {
    setError(null);
    setDialog({ kind: 'create', mode, name: '', folder });
  }, []);

  const openEntryDialog = useCallback((kind: 'move' | 'rename' | 'delete', entry: SelectedEntry) => {
    setError(null);
    setSelectedEntry(entry);
    if (kind === 'move') setDialog({ kind, entry, destination: entry.path });
    else if (kind === 'rename') setDialog({ kind, entry, name: entry.name });
    else setDialog({ kind, entry });
  }, []);

  const closeDialog = useCallback(() => {
    setDialog(null);
    setError(null);
  }, []);

  // Runs a dialog's operation: a failure stays in the open dialog, success closes it and refreshes.
  const runDialogAction = useCallback(
    async (run: () => Promise<SftpReply>, forgetSelection: boolean) => {
      setError(null);
      const failure = await settle(run);
      if (failure) {
        setError(failure);
        return;
      }
      setDialog(null);
      if (forgetSelection) setSelectedEntry(null);
      await refreshCurrent();
    },
    [refreshCurrent],
  );

  const submitDialog = useCallback(async () => {
    if (!dialog) return;
    switch (dialog.kind) {
      case 'create': {
        const name = dialog.name.trim();
        if (!name) return;
        const target = joinRemotePath(dialog.folder.trim() || current.current, name);
        await runDialogAction(() => (dialog.mode === 'folder' ? transport.mkdir(target) : transport.createFile(target)), false);
        return;
      }
      case 'move': {
        const destination = dialog.destination.trim();
        if (!destination) return;
        await runDialogAction(() => transport.move(dialog.entry.path, destination), true);
        return;
      }
      case 'rename': {
        const name = dialog.name.trim();
        if (!name) return;
        await runDialogAction(() => transport.move(dialog.entry.path, joinRemotePath(parentRemotePath(dialog.entry.path), name)), true);
        return;
      }
      case 'delete':
        await runDialogAction(() => transport.delete(dialog.entry.path, dialog.entry.isDir), true);
    }
  }, [dialog, transport, runDialogAction]);

  const download = useCallback(
    async (entry: SelectedEntry) => {
      if (entry.isDir) return;
      setError(null);
      const failure = await settle(() => transport.download(entry.path, entry.name, newTransferId('dl')));
      if (failure) setError(failure);
    },
    [transport],
  );

  const uploadDropped = useCallback(
    async (dropped: readonly DroppedFile[], targetDir: string) => {
      const files = transport.local ? await withDesktopPaths(dropped) : [...dropped];
      if (files.length === 0) {
        setError(NO_DROPPED_FILES);
        return;
      }
      setUploading(true);
      setError(null);
      const failure = await settle(() => transport.uploadFiles(files, targetDir, 'up'));
      if (failure) setError(failure);
      setUploading(false);
      await refreshCurrent();
    },
    [transport, refreshCurrent],
  );

  const dropHandlers = useMemo(
    () => ({
      onDragOver(event: DragEvent, folderPath?: string) {
        if (!hasFiles(event)) return;
        event.preventDefault();
        if (folderPath) event.stopPropagation();
        event.dataTransfer.dropEffect = 'copy';
        setDropActive(true);
        setDropTargetPath(folderPath ?? current.current);
      },
      onRowDragLeave(event: DragEvent) {
        const next = event.relatedTarget as Node | null;
        if (!next || !(event.currentTarget as Node).contains(next)) setDropTargetPath(current.current);
      },
      onListDragLeave(event: DragEvent) {
        const next = event.relatedTarget as Node | null;
        if (next && (event.currentTarget as Node).contains(next)) return;
        setDropActive(false);
        setDropTargetPath(null);
      },
      onDrop(event: DragEvent, folderPath?: string) {
        if (!hasFiles(event)) return;
        event.preventDefault();
        event.stopPropagation();
        setDropActive(false);
        setDropTargetPath(null);
        void uploadDropped(filesOfDataTransfer(event.dataTransfer), folderPath ?? current.current);
      },
    }),
    [uploadDropped],
  );

  const startRowDrag = useCallback(
    (event: DragEvent, entry: SelectedEntry) => {
      const reference: SftpDraggedReference = { kind: 'sftp-file-reference', hostId, remotePath: entry.path, name: entry.name };
      event.dataTransfer.effectAllowed = 'copy';
      event.dataTransfer.setData(SFTP_FILE_REF_TYPE, JSON.stringify(reference));
      event.dataTransfer.setData('text/plain', entry.path);
      setDraggedPath(entry.path);
    },
    [hostId],
  );

  const onKeyDown = useCallback(
    (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && event.key === 'r') {
        event.preventDefault();
        void refreshCurrent();
      }
    },
    [refreshCurrent],
  );

  return {
    transport,
    hostId,
    currentPath,
    pathDraft,
    setPathDraft,
    items,
    expanded,
    childLists,
    loadingChildren,
    selectedPath,
    selectedEntry,
    contextMenu,
    setContextMenu,
    loading: loadingPath !== null,
    // A refresh of the shown folder keeps its rows until the new listing replaces them.
    refreshing: loadingPath !== null && loadingPath === listedPath,
    error,
    draggedPath,
    endRowDrag: () => setDraggedPath(null),
    dropActive,
    dropTargetPath,
    uploading,
    transfers,
    dialog,
    setDialog,
    loadList,
    refreshCurrent,
    toggleDirectory,
    openEntry,
    selectEntry,
    openCreateDialog,
    openEntryDialog,
    closeDialog,
    submitDialog,
    download,
    dropHandlers,
    startRowDrag,
    onKeyDown,
  };
}

export type SftpPanelController = ReturnType<typeof useSftpPanelController>;
