import { describe, expect, it } from 'vitest';
import {
  checkRequest,
  chunkCount,
  cutChunks,
  insideRoot,
  isNormalAbsolutePath,
  pausesBefore,
  RELAY_TEXTS,
  requestIdMaker,
  RPC_CHUNK,
  wholeDownload,
} from './sftpRelayRules';

describe('request ids', () => {
  it('are "rpc-", the time in base 36 and a counter in base 36 from 1', () => {
    const next = requestIdMaker(() => 1_700_000_000_000);
    const time = (1_700_000_000_000).toString(36);
    expect([next(), next()]).toEqual([`rpc-${time}-1`, `rpc-${time}-2`]);
    for (let i = 3; i < 36; i += 1) next();
    expect(next()).toBe(`rpc-${time}-10`);
  });
});

describe('pieces of a transfer', () => {
  it.each([
    [0, 1],
    [1, 1],
    [RPC_CHUNK, 1],
    [RPC_CHUNK + 1, 2],
    [101 * RPC_CHUNK, 101],
  ])('%i characters make %i pieces', (length, count) => {
    expect(chunkCount(length)).toBe(count);
  });

  it('cuts text into pieces that join back, an empty text into one empty piece', () => {
    const text = 'ab'.repeat(RPC_CHUNK);
    const pieces = cutChunks(text);
    expect(pieces.map((p) => p.length)).toEqual([RPC_CHUNK, RPC_CHUNK]);
    expect(pieces.join('')).toBe(text);
    expect(cutChunks('')).toEqual(['']);
  });

  it('pauses before the pieces 100, 200 and so on, and never in an upload of 100 pieces', () => {
    const pausesIn = (count: number) => Array.from({ length: count }, (_, i) => i).filter(pausesBefore);
    expect(pausesIn(100)).toEqual([]);
    expect(pausesIn(101)).toEqual([100]);
    expect(pausesIn(250)).toEqual([100, 200]);
  });
});

describe('paths a host takes from a guest', () => {
  // The root is /srv/share; `resolved` is what the host's server says the path is.
  const root = '/srv/share';
  it.each([
    ['/srv/share/a', '/srv/share/a', 'inside'],
    ['/srv/share', '/srv/share', 'inside'],
    ['/srv/share/../etc/passwd', null, 'refused'],
    ['/srv/share/./a', null, 'refused'],
    ['//srv/share', null, 'refused'],
    ['/srv/share/', null, 'refused'],
    ['srv/share/a', null, 'refused'],
    ['/srv/share/a\0b', null, 'refused'],
    ['/srv/share/etc-link', '/etc', 'outside'],
    ['/srv/shared', '/srv/shared', 'outside'],
  ])('%j (resolved %j) is %s', (path, resolved, verdict) => {
    const normal = isNormalAbsolutePath(path);
    expect(normal).toBe(verdict !== 'refused');
    if (resolved !== null) expect(insideRoot(root, resolved)).toBe(verdict === 'inside');
  });

  it('takes every absolute path under the root "/"', () => {
    expect(insideRoot('/', '/etc/passwd')).toBe(true);
    expect(isNormalAbsolutePath('/')).toBe(true);
  });
});

describe('checkRequest', () => {
  it('names the paths to confine, both ends of a move', () => {
    expect(checkRequest('move', { sourcePath: '/srv/share/a', destinationPath: '/tmp/a' })).toEqual({
      op: 'move',
      args: { sourcePath: '/srv/share/a', destinationPath: '/tmp/a' },
      paths: ['/srv/share/a', '/tmp/a'],
    });
  });

  it.each([
    ['list', { remotePath: 5 }, RELAY_TEXTS.invalidArgs],
    ['delete', { remotePath: '/srv/share/a', isDir: 'true' }, RELAY_TEXTS.invalidArgs],
    ['writeFile', { remotePath: '/srv/share/a' }, RELAY_TEXTS.invalidArgs],
    ['upload', { remotePath: '/srv/share/a', chunk: '', seq: 1.5, total: 2 }, RELAY_TEXTS.invalidArgs],
    ['upload', { remotePath: '/srv/share/a', chunk: '', seq: 2, total: 2 }, RELAY_TEXTS.invalidArgs],
    ['upload', { remotePath: '/srv/share/a', chunk: '', seq: -1, total: 2 }, RELAY_TEXTS.invalidArgs],
    ['upload', { remotePath: '/srv/share/a', chunk: '', seq: 0, total: 121 }, RELAY_TEXTS.invalidArgs],
    ['upload', { remotePath: '/srv/share/a', chunk: 'x'.repeat(RPC_CHUNK + 1), seq: 0, total: 1 }, RELAY_TEXTS.invalidArgs],
    ['list', { remotePath: 'relative' }, RELAY_TEXTS.outside],
    ['exec', { command: 'id' }, 'Unsupported SFTP op: exec'],
    ['toString', {}, 'Unsupported SFTP op: toString'],
  ])('%s with %j answers %j', (op, args, error) => {
    expect(checkRequest(op, args)).toEqual({ error });
  });

  it('takes the largest piece and the last index of 120', () => {
    expect(checkRequest('upload', { remotePath: '/a', chunk: 'x'.repeat(RPC_CHUNK), seq: 119, total: 120 })).toHaveProperty('paths', ['/a']);
  });
});

describe('wholeDownload', () => {
  const pieces = (...texts: string[]) => new Map(texts.map((text, seq) => [seq, text]));
  it('joins every piece when their decoded length is the size', () => {
    expect(wholeDownload(pieces('AAEC', 'Aw=='), 2, 4)).toBe('AAECAw==');
    expect(wholeDownload(pieces(''), 1, 0)).toBe('');
  });

  it.each([
    ['a piece is missing', new Map([[0, 'AAEC']]), 2, 4],
    ['a piece lies beyond the count', new Map([[0, 'AAEC'], [2, 'Aw==']]), 2, 4],
    ['the size differs', pieces('AAEC', 'Aw=='), 2, 5],
    ['no size came', pieces('AAEC'), 1, undefined],
  ])('gives nothing when %s', (_, got, total, size) => {
    expect(wholeDownload(got, total, size)).toBeNull();
  });
});
