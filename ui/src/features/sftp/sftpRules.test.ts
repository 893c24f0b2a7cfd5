import { describe, expect, it } from 'vitest';
import { localDownloadName } from './downloadName';
import { collectDroppedFiles } from './droppedFiles';
import { matchDroppedPaths } from './desktopDrop';
import { fileKind } from './fileKind';
import { joinRemotePath, normalizedFolder, parentRemotePath, pathParts, sortItems, uploadTargetPath } from './sftpPaths';
import type { SftpListItem, SftpProgress } from './sftpTransport';
import { applyProgress, newTransferId, transferPercent } from './transferRows';

describe('remote paths', () => {
  it.each([
    ['/', 'a', '/a'],
    ['/srv', 'a', '/srv/a'],
    ['/srv/', 'a', '/srv/a'],
    ['/tmp/', 'x', '/tmp/x'],
  ])('joinRemotePath(%j, %j) is %j', (base, name, expected) => expect(joinRemotePath(base, name)).toBe(expected));

  it.each([
    ['/', '/'],
    ['/srv', '/'],
    ['/srv/app/a.txt', '/srv/app'],
    ['/srv/app/', '/srv'],
    ['srv//app', '/srv'],
  ])('parentRemotePath(%j) is %j', (path, expected) => expect(parentRemotePath(path)).toBe(expected));

  it.each([
    ['/', [['/', '/']]],
    ['/srv/app', [['/', '/'], ['srv', '/srv'], ['app', '/srv/app']]],
    ['//srv//app/', [['/', '/'], ['srv', '/srv'], ['app', '/srv/app']]],
  ])('pathParts(%j)', (path, expected) => expect(pathParts(path).map((c) => [c.label, c.path])).toEqual(expected));

  it.each([
    ['/srv', 'a', '/srv/a'],
    ['/srv///', 'a', '/srv/a'],
    ['/', 'a', '/a'],
    ['//srv//up', 'a', '/srv/up/a'],
  ])('uploads into %j as %j land at %j', (folder, name, expected) => expect(uploadTargetPath(folder, name)).toBe(expected));

  it.each([
    ['', '/'],
    ['   ', '/'],
    [null, '/'],
    ['/', '/'],
    ['//', '/'],
    [' /srv/app/ ', '/srv/app'],
    ['/srv//app//', '/srv/app'],
    ['docs/', 'docs'],
    ['/srv/my folder', '/srv/my folder'],
  ])('normalizedFolder(%j) lists %j', (typed, expected) => expect(normalizedFolder(typed)).toBe(expected));

  it('sorts folders first, then by name in the locale order, whatever the other types', () => {
    const items: SftpListItem[] = [
      { name: 'b.txt', type: '-', size: 1 },
      { name: 'zeta', type: 'd', size: 0 },
      { name: 'link', type: 'l', size: 0 },
      { name: 'Alpha', type: 'd', size: 0 },
      { name: 'a.txt', type: '-', size: 1 },
      { name: 'fifo', type: 'p', size: 0 },
    ];
    expect(sortItems(items).map((i) => i.name)).toEqual(['Alpha', 'zeta', 'a.txt', 'b.txt', 'fifo', 'link']);
  });
});

describe('download names', () => {
  it.each([
    ['report.pdf', 'report.pdf'],
    ['../../.bashrc', '.bashrc'],
    ['/etc/passwd', 'passwd'],
    ['a&b <c>.txt', 'a&b <c>.txt'],
    ['', null],
    ['.', null],
    ['..', null],
    ['dir/..', null],
    ['trailing/', null],
    ['nul\0byte', null],
  ])('the listed name %j is saved as %j', (listed, expected) => expect(localDownloadName(listed)).toBe(expected));
});

describe('transfer rows', () => {
  const event = (fields: Partial<SftpProgress>): SftpProgress => ({ sessionId: 's1', transferId: 't1', name: 'f', transferred: 0, total: 10, ...fields });

  it('keeps rows of its own session only, updates them, and removes them when done', () => {
    let rows = applyProgress({}, event({ sessionId: 'other' }), 's1');
    expect(rows).toEqual({});
    rows = applyProgress(rows, event({ transferred: 4 }), 's1');
    rows = applyProgress(rows, event({ transferId: 't2', name: 'g', transferred: 1, total: 2 }), 's1');
    rows = applyProgress(rows, event({ transferred: 8 }), 's1');
    expect(rows).toEqual({ t1: { name: 'f', transferred: 8, total: 10 }, t2: { name: 'g', transferred: 1, total: 2 } });
    rows = applyProgress(rows, event({ done: true, transferred: 10 }), 's1');
    expect(Object.keys(rows)).toEqual(['t2']);
    expect(applyProgress({}, event({ transferId: 'first', done: true }), 's1')).toEqual({});
  });

  it.each([
    [0, 0, 0],
    [5, 0, 0],
    [5, -1, 0],
    [1, 3, 33],
    [2, 3, 66],
    [10, 10, 100],
    [12, 10, 100],
  ])('%d of %d bytes shows %d%%', (transferred, total, percent) => expect(transferPercent({ transferred, total })).toBe(percent));

  it('makes ids of the prefix, the time and six base-36 characters', () => {
    expect(newTransferId('dl')).toMatch(/^dl-\d{13}-[0-9a-z]{6}$/);
    expect(newTransferId('up')).toMatch(/^up-\d{13}-[0-9a-z]{6}$/);
  });
});

describe('dropped files', () => {
  const file = (name: string, path?: string) => ({ name, size: 3, lastModified: 7, ...(path ? { path } : {}) });

  it('takes the items, else the file list, each file once by path or by name, size and time', () => {
    expect(collectDroppedFiles([file('a'), file('a'), file('b')], [file('c')]).map((f) => f.name)).toEqual(['a', 'b']);
    expect(collectDroppedFiles([], [file('c'), file('c')]).map((f) => f.name)).toEqual(['c']);
    expect(collectDroppedFiles([file('a', '/x/a'), file('a', '/y/a')], []).map((f) => f.path)).toEqual(['/x/a', '/y/a']);
  });

  it('gives each file the window-reported path of its name, each path once', () => {
    const matched = matchDroppedPaths([file('a b.txt'), file('c'), file('c'), file('missing')], ['/home/u/c', '/tmp/a b.txt', '/srv/c']);
    expect(matched.map((f) => f.path)).toEqual(['/tmp/a b.txt', '/home/u/c', '/srv/c', undefined]);
  });
});

describe('file kinds', () => {
  it.each([
    ['.env', 'env'],
    ['prod.ENV', 'env'],
    ['Dockerfile', 'docker'],
    ['dockerfile.dev', 'docker'],
    ['package.json', 'json'],
    ['Makefile', 'shell'],
    ['README', 'md'],
    ['.gitignore', 'config'],
    ['app.tsx', 'tsx'],
    ['x.yml', 'yaml'],
    ['photo.JPEG', 'image'],
    ['notes.pages', 'doc'],
    ['archive.tar.gz', 'file'],
    ['noext', 'file'],
  ])('%j is %j', (name, kind) => expect(fileKind(name)).toBe(kind));
});
