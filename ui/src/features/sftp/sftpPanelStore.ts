import { createStore, type StoreApi } from 'zustand/vanilla';
import { NO_DROPPED_FILES } from './droppedFiles';
import {
  childrenArrived,
  childrenRefreshed,
  dialogOperation,
  EMPTY_PANEL,
  entryDialog,
  expansionToggled,
  listingArrived,
  listingStarted,
  openFolders,
  STARTED_OVER,
  type CreateMode,
  type Listing,
  type SelectedEntry,
  type SftpContextMenuState,
  type SftpDialog,
  type SftpPanelData,
} from './sftpPanelRules';
import { normalizedFolder, sortItems } from './sftpPaths';
import type { DroppedFile, SftpListItem, SftpReply, SftpTransport } from './sftpTransport';
import { applyProgress, newTransferId } from './transferRows';

/** What the panel runs against; a change of any of it starts the panel over. */
export interface SftpPanelSetup {
  paneId: string;
  hostId: string | null;
  transport: SftpTransport;
  /** The folder listed first. */
  startFolder: string;
  /** What the user had typed into the path field and not submitted, shown again over the start folder. */
  typedPath?: string | null;
}

/** What the panel tells and asks the rest of the app. */
export interface SftpPanelHost {
  folderListed(setup: SftpPanelSetup, path: string, files: SftpListItem[]): void;
  openFile(hostId: string, path: string): void;
  /** Dropped files with their local paths, where the window told them. */
  desktopPaths(files: readonly DroppedFile[]): Promise<DroppedFile[]>;
}

export interface SftpPanelActions {
  start(setup: SftpPanelSetup): void;
  stop(): void;
  loadList(path: string): Promise<void>;
  refreshCurrent(): Promise<void>;
  toggleDirectory(path: string): Promise<void>;
  openEntry(entry: SelectedEntry): void;
  selectEntry(entry: SelectedEntry): void;
  setPathDraft(path: string): void;
  setContextMenu(menu: SftpContextMenuState | null): void;
  setDialog(next: SftpDialog | null | ((dialog: SftpDialog | null) => SftpDialog | null)): void;
  openCreateDialog(folder?: string, mode?: CreateMode): void;
  openEntryDialog(kind: 'move' | 'rename' | 'delete', entry: SelectedEntry): void;
  closeDialog(): void;
  submitDialog(): Promise<void>;
  download(entry: SelectedEntry): Promise<void>;
  uploadDropped(files: readonly DroppedFile[], targetDir: string): Promise<void>;
  /** Files dragged over a folder row, or over the list (the current folder) without one. */
  dragOver(folderPath?: string): void;
  dragLeftRow(): void;
  dragLeftList(): void;
  setDraggedPath(path: string | null): void;
}

export type SftpPanelState = SftpPanelData & SftpPanelActions;
export type SftpPanelStore = StoreApi<SftpPanelState>;

function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

async function listSorted(transport: SftpTransport, path: string): Promise<Listing> {
  try {
    const reply = await transport.list(path);
    if (reply.error) return { error: reply.error };
    return { files: sortItems(reply.files ?? []) };
  } catch (error) {
    return { error: failureText(error) };
  }
}

async function settle(run: () => Promise<SftpReply>): Promise<string | null> {
  try {
    return (await run()).error ?? null;
  } catch (error) {
    return failureText(error);
  }
}

/** The state and actions of one file-browser pane. */
export function createSftpPanelStore(host: SftpPanelHost): SftpPanelStore {
  let setup: SftpPanelSetup | null = null;
  let stopProgress: (() => void) | null = null;
  // Only the newest listing may change the panel; the count runs on across reconnects, so a
  // reply of the old session is dropped as well.
  let generation = 0;
  // Bumped when the panel starts over on another session: child listings of the old one are dropped.
  let epoch = 0;

  return createStore<SftpPanelState>()((set, get) => {
    const transport = (): SftpTransport => {
      if (!setup) throw new Error('the file browser has not started');
      return setup.transport;
    };

    const loadList = async (requested: string): Promise<void> => {
      const path = normalizedFolder(requested);
      const mine = ++generation;
      const started = setup;
      set(listingStarted(path));
      const listing = await listSorted(transport(), path);
      if (mine !== generation) return;
      set((s) => listingArrived(s, path, listing));
      if ('files' in listing && started) host.folderListed(started, path, listing.files);
    };

    const refreshCurrent = async (): Promise<void> => {
      const before = generation;
      const startedIn = epoch;
      const open = openFolders(get());
      const [, ...children] = await Promise.all([loadList(get().currentPath), ...open.map((path) => listSorted(transport(), path))]);
      if (generation !== before + 1 || epoch !== startedIn) return;
      set((s) => childrenRefreshed(s, open, children));
    };

    // A dialog's operation: a failure stays in the open dialog, success closes it and refreshes.
    const runDialogOperation = async (run: () => Promise<SftpReply>, forgetSelection: boolean): Promise<void> => {
      set({ error: null });
      const failure = await settle(run);
      if (failure) {
        set({ error: failure });
        return;
      }
      set(forgetSelection ? { dialog: null, selectedEntry: null } : { dialog: null });
      await refreshCurrent();
    };

    return {
      ...EMPTY_PANEL,

      start(next) {
        setup = next;
        epoch += 1;
        set(STARTED_OVER);
        stopProgress?.();
        stopProgress = next.transport.onProgress((event) => set((s) => ({ transfers: applyProgress(s.transfers, event, next.transport.id) })));
        void loadList(next.startFolder);
        if (next.typedPath) set({ pathDraft: next.typedPath });
      },

      stop() {
        stopProgress?.();
        stopProgress = null;
      },

      loadList,
      refreshCurrent,

      async toggleDirectory(path) {
        const { change, list } = expansionToggled(get(), path);
        set(change);
        if (!list) return;
        const startedIn = epoch;
        const listing = await listSorted(transport(), path);
        if (epoch !== startedIn) return;
        set((s) => childrenArrived(s, path, listing));
      },

      openEntry(entry) {
        if (entry.isDir) void loadList(entry.path);
        else if (setup?.hostId) host.openFile(setup.hostId, entry.path);
      },

      selectEntry: (entry) => set({ selectedPath: entry.path, selectedEntry: entry }),
      setPathDraft: (pathDraft) => set({ pathDraft }),
      setContextMenu: (contextMenu) => set({ contextMenu }),
      setDialog: (next) => set((s) => ({ dialog: typeof next === 'function' ? next(s.dialog) : next })),
      openCreateDialog: (folder = '', mode = 'folder') => set({ error: null, dialog: { kind: 'create', mode, name: '', folder } }),
      openEntryDialog: (kind, entry) => set({ error: null, selectedEntry: entry, dialog: entryDialog(kind, entry) }),
      closeDialog: () => set({ dialog: null, error: null }),

      async submitDialog() {
        const { dialog, currentPath } = get();
        const operation = dialog && dialogOperation(dialog, currentPath);
        if (!operation) return;
        const target = transport();
        await runDialogOperation(() => operation.run(target), operation.forgetsSelection);
      },

      async download(entry) {
        if (entry.isDir) return;
        set({ error: null });
        const failure = await settle(() => transport().download(entry.path, entry.name, newTransferId('dl')));
        if (failure) set({ error: failure });
      },

      async uploadDropped(dropped, targetDir) {
        const target = transport();
        const files = target.local ? await host.desktopPaths(dropped) : [...dropped];
        if (files.length === 0) {
          set({ error: NO_DROPPED_FILES });
          return;
        }
        set({ uploading: true, error: null });
        const failure = await settle(() => target.uploadFiles(files, targetDir, 'up'));
        set(failure ? { uploading: false, error: failure } : { uploading: false });
        await refreshCurrent();
      },

      dragOver: (folderPath) => set((s) => ({ dropActive: true, dropTargetPath: folderPath ?? s.currentPath })),
      dragLeftRow: () => set((s) => ({ dropTargetPath: s.currentPath })),
      dragLeftList: () => set({ dropActive: false, dropTargetPath: null }),
      setDraggedPath: (draggedPath) => set({ draggedPath }),
    };
  });
}
