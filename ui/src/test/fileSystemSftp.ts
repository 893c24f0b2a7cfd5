// The SFTP commands a collaboration host runs, over this machine's real file system, as the
// backend's local session does them; every session id names the same file system.
import { promises as fs } from 'node:fs';
import { dirname, join } from 'node:path';
import type { HostSftp } from '../features/collab/sftpRelayHost';

const fail = (error: unknown) => ({ error: error instanceof Error ? error.message : String(error) });
const ok = async (work: Promise<unknown>) => {
  try {
    await work;
    return { ok: true };
  } catch (error) {
    return fail(error);
  }
};

export interface FileSystemSftp extends HostSftp {
  calls: string[];
}

export function fileSystemSftp(): FileSystemSftp {
  const calls: string[] = [];
  const note = (op: string, ...paths: string[]) => calls.push([op, ...paths].join(' '));
  return {
    calls,
    async list(_s, path) {
      note('list', path);
      try {
        const entries = await fs.readdir(path, { withFileTypes: true });
        const files = await Promise.all(entries.map(async (e) => ({ name: e.name, type: e.isDirectory() ? 'd' : e.isSymbolicLink() ? 'l' : '-', size: (await fs.lstat(join(path, e.name))).size })));
        return { files };
      } catch (error) {
        return fail(error);
      }
    },
    mkdir: (_s, path) => (note('mkdir', path), ok(fs.mkdir(path, { recursive: true }))),
    createFile: (_s, path) => (note('createFile', path), ok(fs.writeFile(path, '', { flag: 'a' }))),
    move: (_s, from, to) => (note('move', from, to), ok(fs.rename(from, to))),
    delete: (_s, path, isDir) => (note('delete', path), ok(isDir ? fs.rm(path, { recursive: true }) : fs.unlink(path))),
    async readFile(_s, path) {
      note('readFile', path);
      try {
        return { content: await fs.readFile(path, 'utf8') };
      } catch (error) {
        return fail(error);
      }
    },
    writeFile: (_s, path, content) => (note('writeFile', path), ok(fs.writeFile(path, content))),
    async readFileBase64(_s, path) {
      note('readFileBase64', path);
      try {
        const bytes = await fs.readFile(path);
        return { base64: bytes.toString('base64'), size: bytes.length };
      } catch (error) {
        return fail(error);
      }
    },
    writeFileBase64: (_s, path, base64) => (note('writeFileBase64', path), ok(fs.writeFile(path, Buffer.from(base64, 'base64')))),
    async resolvePath(_s, path) {
      let existing = path;
      let rest = '';
      for (;;) {
        try {
          const real = await fs.realpath(existing);
          return { path: rest ? join(real, rest) : real };
        } catch {
          if (existing === '/') return { error: 'no such path' };
          rest = rest ? join(existing.slice(dirname(existing).length + 1), rest) : existing.slice(dirname(existing).length + 1);
          existing = dirname(existing);
        }
      }
    },
  };
}
