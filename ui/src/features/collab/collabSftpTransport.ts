// A guest's file browser over the relay: every operation goes to the host through the
// collaboration store; downloads land in this computer's Downloads folder, uploads read the
// files dropped on this window.
import {
  localDownloadName,
  newTransferId,
  NO_DROP_PATHS,
  UNUSABLE_DOWNLOAD_NAME,
  uploadTargetPath,
  type SftpProgress,
  type SftpReply,
  type SftpTransport,
} from '../sftp';
import type { RelayProgress, RelayReply } from './sftpRelayGuest';
import { useCollabStore } from './useCollabStore';

export interface RelayTransportDeps {
  sftpRpc(stream: string, op: string, args: Record<string, unknown>): Promise<RelayReply>;
  sftpDownload(stream: string, remotePath: string, onProgress?: RelayProgress): Promise<{ base64: string } | { error: string }>;
  sftpUpload(stream: string, remotePath: string, base64: string, onProgress?: RelayProgress): Promise<RelayReply>;
  readDroppedFile(path: string): Promise<{ base64?: string; error?: string }>;
  saveDownload(name: string, base64: string): Promise<{ path?: string; error?: string }>;
}

const windowDeps = (): RelayTransportDeps => {
  const store = useCollabStore.getState();
  return {
    sftpRpc: store.sftpRpc,
    sftpDownload: store.sftpDownload,
    sftpUpload: store.sftpUpload,
    readDroppedFile: (path) => window.api.util.readDroppedFile(path),
    saveDownload: (name, base64) => window.api.util.saveDownload(name, base64),
  };
};

const asSftpReply = (reply: RelayReply): SftpReply => reply as SftpReply;

export function createCollabSftpTransport(stream: string, deps: () => RelayTransportDeps = windowDeps): SftpTransport {
  const listeners = new Set<(progress: SftpProgress) => void>();
  const report = (transferId: string, name: string, transferred: number, total: number, done?: boolean) => {
    const progress: SftpProgress = { sessionId: stream, transferId, name, transferred, total, ...(done ? { done } : {}) };
    for (const listener of [...listeners]) listener(progress);
  };
  const rpc = async (op: string, args: Record<string, unknown>) => asSftpReply(await deps().sftpRpc(stream, op, args));

  return {
    id: stream,
    local: false,
    list: async (remotePath) => (await deps().sftpRpc(stream, 'list', { remotePath })) as Awaited<ReturnType<SftpTransport['list']>>,
    mkdir: (remotePath) => rpc('mkdir', { remotePath }),
    createFile: (remotePath) => rpc('createFile', { remotePath }),
    move: (sourcePath, destinationPath) => rpc('move', { sourcePath, destinationPath }),
    delete: (remotePath, isDir) => rpc('delete', { remotePath, isDir }),

    async download(remotePath, name, transferId) {
      const localName = localDownloadName(name);
      if (localName === null) return { error: UNUSABLE_DOWNLOAD_NAME };
      report(transferId, name, 0, 1);
      try {
        const got = await deps().sftpDownload(stream, remotePath, (done, total) => report(transferId, name, done, total));
        if ('error' in got) return { error: got.error };
        const saved = await deps().saveDownload(localName, got.base64);
        return saved.error !== undefined ? { error: saved.error } : { ok: true };
      } finally {
        report(transferId, name, 1, 1, true);
      }
    },

    async uploadFiles(files, targetDir, prefix) {
      if (files.some((file) => !file.path)) return { error: NO_DROP_PATHS };
      for (const file of files) {
        const transferId = newTransferId(prefix);
        report(transferId, file.name, 0, 1);
        try {
          const read = await deps().readDroppedFile(file.path as string);
          if (read.error !== undefined || typeof read.base64 !== 'string') return { error: read.error ?? NO_DROP_PATHS };
          const reply = await deps().sftpUpload(stream, uploadTargetPath(targetDir, file.name), read.base64, (sent, total) =>
            report(transferId, file.name, sent, total),
          );
          if (typeof reply.error === 'string') return { error: reply.error };
        } finally {
          report(transferId, file.name, 1, 1, true);
        }
      }
      return { ok: true };
    },

    onProgress(callback) {
      listeners.add(callback);
      return () => {
        listeners.delete(callback);
      };
    },
  };
}
