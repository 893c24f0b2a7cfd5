import { useLayoutEffect, useMemo, useState, type DragEvent, type KeyboardEvent } from 'react';
import { useStore } from 'zustand';
import { publishSftpListing } from '../../services/paneMirrors';
import { pluginEvents } from '../../services/pluginEvents';
import { useAppStore } from '../../store/useAppStore';
import { isDesktopFileDrag, withDesktopPaths } from './desktopDrop';
import { filesOfDataTransfer } from './droppedFiles';
import { openFileInEditor } from './editorOpener';
import { createLocalSftpTransport } from './localSftpTransport';
import { keepPathDraft, takePathDraft } from './pathDrafts';
import { unsubmittedDraft, type SelectedEntry } from './sftpPanelRules';
import { createSftpPanelStore, type SftpPanelHost } from './sftpPanelStore';
import { normalizedFolder } from './sftpPaths';
import type { SftpTransport } from './sftpTransport';

export interface SftpDraggedReference {
  kind: 'sftp-file-reference';
  hostId: string | null;
  remotePath: string;
  name: string;
}

export const SFTP_FILE_REF_TYPE = 'application/x-vantrel-sftp-file-ref';

export interface SftpPanelControllerOptions {
  paneId: string;
  sessionId: string;
  transport?: SftpTransport;
  initialPath?: string;
}

// The pane's folder follows the listing, plugins hear of every folder listed, and an own
// session's folder is published for a shared session (a guest's relayed one is not).
const appHost: SftpPanelHost = {
  folderListed({ paneId, hostId, transport }, path, files) {
    pluginEvents.emit('sftp:directory_listed', { files, hostId, sessionId: transport.id, path });
    if (transport.local) publishSftpListing(paneId, { path, files: files.map(({ name, type, size }) => ({ name, type, size })) });
    const store = useAppStore.getState();
    const pane = store.panes[paneId];
    if (pane && normalizedFolder(pane.workspacePath) !== path) store.setPane(paneId, { workspacePath: path });
  },
  openFile: (hostId, editorPath) => void openFileInEditor({ hostId, editorPath }),
  desktopPaths: withDesktopPaths,
};

function hasFiles(event: DragEvent): boolean {
  return isDesktopFileDrag([...(event.dataTransfer?.types ?? [])]);
}

/** One file-browser panel's store, started over on a new session, transport, pane or host; and its DOM handlers. */
export function useSftpPanelController({ paneId, sessionId, transport: given, initialPath }: SftpPanelControllerOptions) {
  const transport = useMemo(() => given ?? createLocalSftpTransport(sessionId), [given, sessionId]);
  const hostId = useAppStore((s) => s.panes[paneId]?.hostId ?? null);
  const [store] = useState(() => createSftpPanelStore(appHost));
  const state = useStore(store);

  useLayoutEffect(() => {
    const workspacePath = useAppStore.getState().panes[paneId]?.workspacePath;
    // The start folder is read once per start, not followed.
    const startFolder = initialPath?.trim() || workspacePath?.trim() || '/';
    store.getState().start({ paneId, hostId, transport, startFolder, typedPath: takePathDraft(paneId) });
    return () => {
      keepPathDraft(paneId, unsubmittedDraft(store.getState()));
      store.getState().stop();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [store, transport, paneId, hostId]);

  const dropHandlers = useMemo(
    () => ({
      onDragOver(event: DragEvent, folderPath?: string) {
        if (!hasFiles(event)) return;
        event.preventDefault();
        if (folderPath) event.stopPropagation();
        event.dataTransfer.dropEffect = 'copy';
        store.getState().dragOver(folderPath);
      },
      onRowDragLeave(event: DragEvent) {
        const next = event.relatedTarget as Node | null;
        if (!next || !(event.currentTarget as Node).contains(next)) store.getState().dragLeftRow();
      },
      onListDragLeave(event: DragEvent) {
        const next = event.relatedTarget as Node | null;
        if (next && (event.currentTarget as Node).contains(next)) return;
        store.getState().dragLeftList();
      },
      onDrop(event: DragEvent, folderPath?: string) {
        if (!hasFiles(event)) return;
        event.preventDefault();
        event.stopPropagation();
        const panel = store.getState();
        panel.dragLeftList();
        void panel.uploadDropped(filesOfDataTransfer(event.dataTransfer), folderPath ?? panel.currentPath);
      },
    }),
    [store],
  );

  const startRowDrag = (event: DragEvent, entry: SelectedEntry) => {
    const reference: SftpDraggedReference = { kind: 'sftp-file-reference', hostId, remotePath: entry.path, name: entry.name };
    event.dataTransfer.effectAllowed = 'copy';
    event.dataTransfer.setData(SFTP_FILE_REF_TYPE, JSON.stringify(reference));
    event.dataTransfer.setData('text/plain', entry.path);
    state.setDraggedPath(entry.path);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if ((event.ctrlKey || event.metaKey) && event.key === 'r') {
      event.preventDefault();
      void state.refreshCurrent();
    }
  };

  return {
    ...state,
    transport,
    hostId,
    loading: state.loadingPath !== null,
    // A refresh of the shown folder keeps its rows until the new listing replaces them.
    refreshing: state.loadingPath !== null && state.loadingPath === state.listedPath,
    endRowDrag: () => state.setDraggedPath(null),
    dropHandlers,
    startRowDrag,
    onKeyDown,
  };
}

export type SftpPanelController = ReturnType<typeof useSftpPanelController>;
