import { localDownloadName, UNUSABLE_DOWNLOAD_NAME } from './downloadName';
import { uploadTargetPath } from './sftpPaths';
import type { SftpTransport } from './sftpTransport';
import { newTransferId } from './transferRows';

export const NO_DROP_PATHS = 'Local drop did not expose valid file paths.';

/** The user's own session over the backend's SFTP commands. */
export function createLocalSftpTransport(sessionId: string): SftpTransport {
  const sftp = () => window.api.sftp;
  return {
    id: sessionId,
    local: true,
    list: (remotePath) => sftp().list(sessionId, remotePath),
    mkdir: (remotePath) => sftp().mkdir(sessionId, remotePath),
    createFile: (remotePath) => sftp().createFile(sessionId, remotePath),
    move: (sourcePath, destinationPath) => sftp().move(sessionId, sourcePath, destinationPath),
    delete: (remotePath, isDir) => sftp().delete(sessionId, remotePath, isDir),
    async download(remotePath, name, transferId) {
      const localName = localDownloadName(name);
      if (localName === null) return { error: UNUSABLE_DOWNLOAD_NAME };
      const home = (await window.api.util.homeDir()).replace(/\/+$/, '');
      return sftp().download(sessionId, remotePath, `${home}/Downloads/${localName}`, transferId);
    },
    async uploadFiles(files, targetDir, prefix) {
      if (files.some((file) => !file.path)) return { error: NO_DROP_PATHS };
      for (const file of files) {
        const reply = await sftp().upload(sessionId, file.path as string, uploadTargetPath(targetDir, file.name), newTransferId(prefix));
        if (reply.error) return reply;
      }
      return { ok: true };
    },
    onProgress: (callback) => sftp().onProgress(callback),
  };
}
