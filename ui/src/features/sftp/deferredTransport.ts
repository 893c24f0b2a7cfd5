import type { SftpListItem, SftpReply, SftpTransport } from './sftpTransport';

// Tests only: a transport whose listings the test answers one by one, in any order.

export type ListReply = { files?: SftpListItem[]; error?: string };

export function deferredTransport(id: string) {
  const pending: Array<{ path: string; resolve: (reply: ListReply) => void }> = [];
  const calls: string[][] = [];
  const record = (...args: string[]): Promise<SftpReply> => {
    calls.push(args);
    return Promise.resolve({ ok: true });
  };
  const transport: SftpTransport = {
    id,
    local: false,
    list: (path) => new Promise((resolve) => pending.push({ path, resolve })),
    mkdir: (path) => record('mkdir', path),
    createFile: (path) => record('createFile', path),
    move: (from, to) => record('move', from, to),
    delete: (path, isDir) => record('delete', path, String(isDir)),
    download: (path, name, transferId) => record('download', path, name, transferId),
    uploadFiles: () => Promise.resolve({ ok: true }),
    onProgress: () => () => undefined,
  };
  /** Answers the waiting listing of `path` and lets what follows from it run. */
  async function answer(path: string, reply: ListReply) {
    const index = pending.findIndex((p) => p.path === path);
    if (index < 0) throw new Error(`no listing of ${path} is waiting (waiting: ${pending.map((p) => p.path).join(', ')})`);
    const [call] = pending.splice(index, 1);
    call?.resolve(reply);
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  return { transport, pending, calls, answer };
}

export const file = (name: string): SftpListItem => ({ name, type: '-', size: 1 });
export const dir = (name: string): SftpListItem => ({ name, type: 'd', size: 0 });
export const names = (items: readonly SftpListItem[]) => items.map((i) => i.name);
