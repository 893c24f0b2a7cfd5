import { afterEach, describe, expect, it, vi } from 'vitest';
import type { VantrelApi } from '../../types/api';
import { UNUSABLE_DOWNLOAD_NAME } from './downloadName';
import { createLocalSftpTransport, NO_DROP_PATHS } from './localSftpTransport';

function stubApi(uploadReplies: Array<{ ok?: boolean; error?: string }> = []) {
  const sftp = {
    download: vi.fn(async () => ({ ok: true })),
    upload: vi.fn(async () => uploadReplies.shift() ?? { ok: true }),
  };
  window.api = { sftp, util: { homeDir: async () => '/home/u/' } } as unknown as VantrelApi;
  return sftp;
}

describe('the local transport', () => {
  afterEach(() => {
    window.api = undefined as unknown as VantrelApi;
  });

  it.each([
    ['notes.txt', '/home/u/Downloads/notes.txt'],
    ['../../.ssh/authorized_keys', '/home/u/Downloads/authorized_keys'],
  ])('downloads %j into the Downloads folder as %j', async (name, localPath) => {
    const sftp = stubApi();
    await createLocalSftpTransport('s1').download(`/srv/${name}`, name, 'dl-1');
    expect(sftp.download).toHaveBeenCalledWith('s1', `/srv/${name}`, localPath, 'dl-1');
  });

  it.each(['', '.', '..', 'a/..', 'a/'])('refuses the listed name %j as a download target', async (name) => {
    const sftp = stubApi();
    expect(await createLocalSftpTransport('s1').download('/srv/x', name, 'dl-1')).toEqual({ error: UNUSABLE_DOWNLOAD_NAME });
    expect(sftp.download).not.toHaveBeenCalled();
  });

  it('uploads dropped files one after another into the folder and stops at the first error', async () => {
    const sftp = stubApi([{ ok: true }, { error: 'PermissionDenied: no' }]);
    const files = ['a', 'b', 'c'].map((name) => ({ name, size: 1, lastModified: 0, path: `/tmp/${name}` }));
    expect(await createLocalSftpTransport('s1').uploadFiles(files, '/srv//up/', 'up')).toEqual({ error: 'PermissionDenied: no' });
    expect(sftp.upload.mock.calls.map((call) => (call as unknown[]).slice(0, 3))).toEqual([
      ['s1', '/tmp/a', '/srv/up/a'],
      ['s1', '/tmp/b', '/srv/up/b'],
    ]);
    expect((sftp.upload.mock.calls[0] as unknown[])[3]).toMatch(/^up-\d+-[0-9a-z]{6}$/);
  });

  it('uploads nothing when a dropped file has no local path', async () => {
    const sftp = stubApi();
    const files = [{ name: 'a', size: 1, lastModified: 0, path: '/tmp/a' }, { name: 'b', size: 1, lastModified: 0 }];
    expect(await createLocalSftpTransport('s1').uploadFiles(files, '/srv', 'up')).toEqual({ error: NO_DROP_PATHS });
    expect(sftp.upload).not.toHaveBeenCalled();
  });
});
