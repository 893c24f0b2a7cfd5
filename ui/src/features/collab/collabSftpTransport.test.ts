import { describe, expect, it } from 'vitest';
import { createCollabSftpTransport, type RelayTransportDeps } from './collabSftpTransport';

function transportWith(overrides: Partial<RelayTransportDeps>) {
  const calls: unknown[][] = [];
  const deps: RelayTransportDeps = {
    sftpRpc: async (...args) => (calls.push(['rpc', ...args]), { ok: true }),
    sftpDownload: async (_s, _p, onProgress) => (onProgress?.(1, 2), onProgress?.(2, 2), { base64: 'aGk=' }),
    sftpUpload: async (_s, path, base64, onProgress) => (calls.push(['upload', path, base64]), onProgress?.(1, 1), { ok: true }),
    readDroppedFile: async (path) => ({ base64: Buffer.from(path).toString('base64') }),
    saveDownload: async (name, base64) => (calls.push(['save', name, base64]), { path: `/home/g/Downloads/${name}` }),
    ...overrides,
  };
  const transport = createCollabSftpTransport('pane-1', () => deps);
  const progress: string[] = [];
  transport.onProgress((p) => progress.push(`${p.sessionId} ${p.name} ${p.transferred}/${p.total}${p.done ? ' done' : ''}`));
  return { transport, calls, progress };
}

describe('createCollabSftpTransport', () => {
  it('is the stream, not local, and sends each operation with its arguments', async () => {
    const { transport, calls } = transportWith({});
    expect([transport.id, transport.local]).toEqual(['pane-1', false]);
    await transport.move('/a', '/b');
    await transport.delete('/d', true);
    expect(calls).toEqual([
      ['rpc', 'pane-1', 'move', { sourcePath: '/a', destinationPath: '/b' }],
      ['rpc', 'pane-1', 'delete', { remotePath: '/d', isDir: true }],
    ]);
  });

  it('saves a download under its local name, with progress from 0 of 1 to done', async () => {
    const { transport, calls, progress } = transportWith({});
    expect(await transport.download('/srv/a.txt', 'a.txt', 'dl-1')).toEqual({ ok: true });
    expect(calls).toEqual([['save', 'a.txt', 'aGk=']]);
    expect(progress).toEqual(['pane-1 a.txt 0/1', 'pane-1 a.txt 1/2', 'pane-1 a.txt 2/2', 'pane-1 a.txt 1/1 done']);
    expect(await transport.download('/srv/..', '..', 'dl-2')).toEqual({ error: 'This name cannot be used as a local file name.' });
  });

  it('answers the relay\'s error and ends the row also after a failure', async () => {
    const { transport, progress } = transportWith({ sftpDownload: async () => ({ error: 'Download incomplete' }) });
    expect(await transport.download('/srv/a', 'a', 'dl-1')).toEqual({ error: 'Download incomplete' });
    expect(progress.at(-1)).toBe('pane-1 a 1/1 done');
  });

  it('uploads each dropped file into the target folder and stops at the first error', async () => {
    const { transport, calls, progress } = transportWith({});
    const file = (name: string) => ({ name, size: 1, lastModified: 0, path: `/drop/${name}` });
    expect(await transport.uploadFiles([file('x'), file('y')], '/srv/in/', 'up')).toEqual({ ok: true });
    expect(calls.map((c) => c.slice(0, 2))).toEqual([['upload', '/srv/in/x'], ['upload', '/srv/in/y']]);
    expect(progress.slice(0, 3)).toEqual(['pane-1 x 0/1', 'pane-1 x 1/1', 'pane-1 x 1/1 done']);

    const refused = transportWith({ readDroppedFile: async () => ({ error: 'This file was not dropped on this window.' }) });
    expect(await refused.transport.uploadFiles([file('x'), file('y')], '/srv', 'up')).toEqual({ error: 'This file was not dropped on this window.' });
    expect(refused.progress).toEqual(['pane-1 x 0/1', 'pane-1 x 1/1 done']);
    expect(await transport.uploadFiles([{ name: 'z', size: 1, lastModified: 0 }], '/srv', 'up')).toEqual({ error: 'Local drop did not expose valid file paths.' });
  });
});
