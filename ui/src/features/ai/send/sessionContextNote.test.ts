import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from '../../../browserApiMock';
import { shellHostsAt } from '../../../test/localShellHost';
import { buildSessionContextNote } from './sessionContextNote';

let root = '';
const folder = (name: string) => {
  const dir = join(root, name);
  mkdirSync(dir, { recursive: true });
  return dir;
};
let homes: Record<string, string> = {};
beforeAll(() => {
  installBrowserApiMock();
  root = mkdtempSync(join(tmpdir(), 'session-note-'));
  const repo = folder('repo');
  writeFileSync(join(repo, 'package.json'), JSON.stringify({ name: 'shop', dependencies: { a: '1', b: '1' }, devDependencies: { c: '1' }, scripts: { build: 'x', test: 'y' } }));
  const git = (...args: string[]) => spawnSync('git', ['-C', repo, '-c', 'user.name=t', '-c', 'user.email=t@t', ...args], { encoding: 'utf8' });
  git('init', '-q', '-b', 'main');
  git('add', '.');
  git('commit', '-q', '-m', 'first');
  writeFileSync(join(repo, 'notes.txt'), 'x');
  const broken = folder('broken');
  writeFileSync(join(broken, 'package.json'), '{ not json');
  homes = { repo, broken, empty: folder('empty') };
});
afterAll(() => rmSync(root, { recursive: true, force: true }));
afterEach(() => vi.restoreAllMocks());

describe('buildSessionContextNote', () => {
  it("gives the folder, the host's facts, the tree, the git state and the package summary", async () => {
    shellHostsAt(homes);
    const note = await buildSessionContextNote({ sessionId: 'repo', hostLabel: 'web', cwdHint: homes.repo }, null, null);
    const lines = note.split('\n');
    expect(lines[0]).toBe(`Current working directory: ${homes.repo}`);
    expect(lines).toContain(`Home directory: ${homes.repo}`);
    expect(lines.some((line) => line.startsWith('OS: '))).toBe(true);
    expect(note).toContain('Project layout (max depth 3, first 200 files):\n');
    expect(note).toContain('./package.json');
    expect(note).toContain('Git branch: main\nRecent commits:\n');
    expect(note).toContain('Uncommitted changes:\n?? notes.txt');
    expect(lines.at(-1)).toBe('Node project (package.json): name="shop" · 2 prod deps · 1 dev deps · scripts: build, test');
  });

  it('keeps an unparsed package.json as an excerpt, and leaves out git outside a repository', async () => {
    shellHostsAt(homes);
    const note = await buildSessionContextNote(null, { sessionId: 'broken', hostLabel: 'web', cwdHint: homes.broken }, null);
    expect(note).toContain('package.json (unparsed excerpt):\n{ not json');
    expect(note).not.toContain('Git branch');
  });

  it('without a session names the ask source alone, or nothing', async () => {
    const source = { paneId: 'p', hostId: 'h', hostLabel: 'files-1', sessionId: 'sftp-1', workspacePath: '/srv', editorPath: null, paneKind: 'sftp' as const };
    expect(await buildSessionContextNote(null, null, source)).toBe('Context host: files-1\nWorkspace path: /srv');
    expect(await buildSessionContextNote(null, null, null)).toBe('');
  });
});
