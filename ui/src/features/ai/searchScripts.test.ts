import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildGlobScript, buildGrepScript, hostPathWord, searchExclusions, type GrepRequest } from './searchScripts';

const none = { names: [], dirs: [], anchored: [] };

describe('hostPathWord', () => {
  it.each([
    ['~', '"$HOME"'],
    ['~/a b', `"$HOME"/'a b'`],
    ["/srv/it's", `'/srv/it'"'"'s'`],
    ['~user/x', `'~user/x'`],
  ])('%s is the word %s', (path, word) => expect(hostPathWord(path)).toBe(word));
});

describe('searchExclusions', () => {
  it.each([
    ['deny patterns by kind, a relative root leaves the home entries out by name', ['*.pem', ' secrets/ ', '', '.env'], 'src', '/home/u', { names: ['*.pem', '.env', '.ssh', '.zshrc', '.bashrc'], dirs: ['secrets'], anchored: [] }],
    ['the home as root anchors its protected entries', [], '/home/u', '/home/u', { names: [], dirs: [], anchored: ['.ssh', '.zshrc', '.bashrc'] }],
    ['the top folder anchors every protected place', [], '/', '/home/u', { names: [], dirs: [], anchored: ['etc', 'usr', 'bin', 'sbin', 'System', 'Library', 'private/etc', 'root', 'home/u/.ssh', 'home/u/.zshrc', 'home/u/.bashrc'] }],
    ['a project folder holds none of them', [], '/srv/app', '/home/u', none],
    ['without a home its entries go by name', [], '/srv/app', undefined, { names: ['.ssh', '.zshrc', '.bashrc'], dirs: [], anchored: [] }],
  ])('%s', (_, patterns, root, home, expected) => expect(searchExclusions(patterns, root, home)).toEqual(expected));
});

const grepRequest = (patch: Partial<GrepRequest> = {}): GrepRequest => ({
  pattern: 'needle',
  caseInsensitive: false,
  headLimit: 250,
  offset: 0,
  mode: 'files_with_matches',
  lineNumbers: true,
  multiline: false,
  exclusions: none,
  ...patch,
});

describe('the script texts', () => {
  it('quote every value the model gave', () => {
    const script = buildGrepScript(grepRequest({ pattern: `-x'$(id)`, glob: '*.ts', type: 'js', path: '/srv/a b', workingDirectory: '/srv', mode: 'content', context: 2, caseInsensitive: true, exclusions: { names: ['*.pem'], dirs: ['secrets'], anchored: ['.ssh'] } }));
    expect(script).toBe(
      `cd -- '/srv' 2>/dev/null; if [ -d '/srv/a b' ]; then cd -- '/srv/a b' || exit 1; set -- .; elif [ -f '/srv/a b' ]; then set -- '/srv/a b'; else echo ERR:NOT_FOUND; exit 0; fi; ` +
        `{ if command -v rg >/dev/null 2>&1; then rg -i -C 2 -n --type 'js' --hidden --sort path -g '*.ts' -g '!.git' -g '!node_modules' -g '!*.pem' -g '!secrets/' -g '!/.ssh' -e '-x'"'"'$(id)' "$@" 2>/dev/null; ` +
        `else grep -i -n -r -I --color=never --include='*.ts' --exclude-dir=.git --exclude-dir=node_modules --exclude='*.pem' --exclude='.ssh' --exclude-dir='*.pem' --exclude-dir='.ssh' --exclude-dir='secrets' -e '-x'"'"'$(id)' "$@" 2>/dev/null; fi; } | sed 's|^\\./||' | head -n 251`,
    );
  });

  it('page with tail and head, and take no limit as cat', () => {
    expect(buildGrepScript(grepRequest({ offset: 3, headLimit: 0 }))).toMatch(/ \| tail -n \+4 \| cat$/);
    expect(buildGlobScript({ pattern: '*.ts', headLimit: 2, offset: 0, exclusions: none })).toContain(`-type f -path '*/*.ts'`);
    expect(buildGlobScript({ pattern: 'src/**/*.ts', headLimit: 2, offset: 0, exclusions: none })).toContain(`-type f -path 'src/**/*.ts'`);
  });
});

// The scripts run in a real shell over a real tree, once with ripgrep and once with a PATH without it.
describe('the scripts on a real tree', () => {
  let root = '';
  let noRg = '';
  beforeAll(() => {
    root = mkdtempSync(join(tmpdir(), 'search-'));
    for (const dir of ['src', '.ssh', 'secrets', 'node_modules', 'project/.ssh']) mkdirSync(join(root, dir), { recursive: true });
    writeFileSync(join(root, 'src/c.ts'), 'other\n');
    for (const file of ['src/a.ts', 'src/b.ts', 'key.pem', '.ssh/id_rsa', 'secrets/x.txt', 'node_modules/m.ts', 'project/.ssh/k', 'notes.md']) writeFileSync(join(root, file), 'needle\n');
    noRg = mkdtempSync(join(tmpdir(), 'search-bin-'));
    for (const tool of ['sh', 'find', 'grep', 'sed', 'sort', 'head', 'tail', 'cut', 'xargs', 'stat', 'cat']) symlinkSync(`/usr/bin/${tool}`, join(noRg, tool));
  });
  afterAll(() => {
    rmSync(root, { recursive: true, force: true });
    rmSync(noRg, { recursive: true, force: true });
  });
  const run = (script: string, path: string) => spawnSync('/bin/sh', ['-c', script], { encoding: 'utf8', env: { PATH: path } }).stdout.split('\n').filter(Boolean).sort();

  for (const [label, path] of [['with rg', '/usr/bin:/bin'], ['without rg', '']] as const) {
    it(`leave out the deny patterns and the protected entries ${label}`, () => {
      const bin = path || noRg;
      const exclusions = searchExclusions(['*.pem', 'secrets/'], root, root);
      const expected = ['notes.md', 'project/.ssh/k', 'src/a.ts', 'src/b.ts'];
      // grep matches folders by name only: a .ssh deeper down is left out too.
      expect(run(buildGrepScript(grepRequest({ workingDirectory: root, exclusions })), bin)).toEqual(label === 'with rg' ? expected : expected.filter((file) => !file.includes('.ssh')));
      expect(run(buildGlobScript({ pattern: '*', workingDirectory: root, headLimit: 0, offset: 0, exclusions }), bin)).toEqual([...expected, 'src/c.ts']);
      expect(run(buildGlobScript({ pattern: '*.ts', path: 'src', workingDirectory: root, headLimit: 1, offset: 0, exclusions }), bin)).toHaveLength(2);
      expect(run(buildGrepScript(grepRequest({ mode: 'count', path: 'src', workingDirectory: root, exclusions })), bin)).toEqual(['a.ts:1', 'b.ts:1']);
      // The model's own glob does not bring back what a deny pattern left out.
      expect(run(buildGrepScript(grepRequest({ glob: '*.pem', workingDirectory: root, exclusions })), bin)).toEqual([]);
      expect(run(buildGlobScript({ pattern: 'id_rsa', workingDirectory: root, headLimit: 0, offset: 0, exclusions }), bin)).toEqual([]);
    });

    it(`never run what a pattern holds ${label}`, () => {
      const pwned = join(root, 'pwned');
      const pattern = `$(touch ${pwned})'; touch ${pwned}; '`;
      run(buildGrepScript(grepRequest({ pattern, glob: pattern, path: pattern, workingDirectory: root })), path || noRg);
      run(buildGlobScript({ pattern, path: pattern, workingDirectory: root, headLimit: 0, offset: 0, exclusions: none }), path || noRg);
      expect(existsSync(pwned)).toBe(false);
    });
  }
});
