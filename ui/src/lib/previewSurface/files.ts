import type { SftpApi } from '../../types/api';
import { noopRemover } from './storage';

/** A remote file system with one empty file that accepts every change. */
export function previewSftp(): SftpApi {
  return {
    connect: async () => ({ ok: true }),
    disconnect: async () => undefined,
    attachToSsh: async () => ({ ok: true }),
    detachFromSsh: async () => ({ ok: true }),
    list: async () => ({ files: [{ name: 'browser-mock.txt', type: '-', size: 0 }] }),
    upload: async () => ({ ok: true }),
    download: async () => ({ ok: true }),
    onProgress: noopRemover,
    readFile: async () => ({ content: '// Browser mock file\n' }),
    readFileBase64: async () => ({ base64: '', size: 0 }),
    writeFileBase64: async () => ({ ok: true }),
    mkdir: async () => ({ ok: true }),
    createFile: async () => ({ ok: true }),
    move: async () => ({ ok: true }),
    writeFile: async () => ({ ok: true }),
    delete: async () => ({ ok: true }),
    resolvePath: async (_sessionId, remotePath) => ({ path: remotePath }),
    onClosed: noopRemover,
  };
}
