import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from '../../browserApiMock';
import { defaultAgentSettings, type AgentSettings } from './agentSettings';
import { pendingCommands, resolveCommandConfirmation } from './approvalQueue';
import { clearDeniedPermissions } from './permissionEngine';
import { createToolRunner } from './toolRunner';
import { runInLocalShell } from '../../test/localShell';

// The host is this machine: each exec runs in a real shell.
let root = '';
beforeAll(() => {
  installBrowserApiMock();
  root = mkdtempSync(join(tmpdir(), 'search-tools-'));
  for (const dir of ['app/src', 'outside', '.ssh']) mkdirSync(join(root, dir), { recursive: true });
  writeFileSync(join(root, 'app/src/a.ts'), 'needle\nneedle\n');
  writeFileSync(join(root, 'app/src/b.ts'), 'needle\n');
  writeFileSync(join(root, 'app/src/c.ts'), 'other\n');
  writeFileSync(join(root, 'app/key.pem'), 'needle\n');
  writeFileSync(join(root, 'outside/secret.txt'), 'needle\n');
  writeFileSync(join(root, '.ssh/id_rsa'), 'needle\n');
  symlinkSync(join(root, 'outside'), join(root, 'app/out'));
  symlinkSync(join(root, '.ssh'), join(root, 'app/keys'));
});
beforeEach(() => {
  vi.spyOn(window.api.ssh, 'execTool').mockImplementation(async ({ command }) => runInLocalShell(command, { PATH: '/usr/bin:/bin', HOME: root }));
});
afterAll(() => {
  rmSync(root, { recursive: true, force: true });
});
afterEach(() => {
  vi.restoreAllMocks();
  clearDeniedPermissions('conv-search');
});

function runner(patch: Partial<AgentSettings> = {}) {
  const settings = () => ({ ...defaultAgentSettings(), fileReadDenyPatterns: ['*.pem'], ...patch });
  return createToolRunner({ conversationId: 'conv-search', agentMode: true, agentTarget: { sessionId: 'local', hostLabel: 'here', cwdHint: join(root, 'app') }, remoteHome: root, addCard: () => {}, settings });
}

describe('glob_files and grep_files through the runner', () => {
  it.each([
    ['grep count mode sums the occurrences', 'grep_files', { pattern: 'needle', path: 'src', output_mode: 'count' }, 'a.ts:2\nb.ts:1\n\nFound 3 total occurrences across 2 files.'],
    ['grep files mode names the files, deny patterns left out', 'grep_files', { pattern: 'needle' }, 'Found 2 files\nsrc/a.ts\nsrc/b.ts'],
    ['grep content mode pages', 'grep_files', { pattern: 'needle', path: 'src/a.ts', output_mode: 'content', head_limit: 1, offset: 1 }, '2:needle\n\n[Showing results with pagination = offset: 1]'],
    ['grep without a match', 'grep_files', { pattern: 'absent' }, 'No matches found'],
    ['grep of a missing path', 'grep_files', { pattern: 'x', path: 'nowhere' }, 'Error: Path does not exist: nowhere'],
    ['glob cuts at the limit', 'glob_files', { pattern: '*.ts', path: 'src', head_limit: 2 }, /^[abc]\.ts\n[abc]\.ts\n\(Results are truncated\. Consider using a more specific path or pattern\.\)$/],
    ['glob of a file path', 'glob_files', { pattern: '*', path: 'src/a.ts' }, 'Error: Path is not a directory: src/a.ts'],
    ['glob without a match', 'glob_files', { pattern: '*.md' }, 'No files found'],
    ['a type that is no name', 'grep_files', { pattern: 'x', type: "js' -exec" }, 'Error: type must be made of letters, digits, "_", "+" and "-".'],
    ['a limit that is no whole number', 'glob_files', { pattern: '*', head_limit: 2.5 }, 'Error: head_limit must be a whole number of 0 or more.'],
    ['protected places are closed', 'grep_files', { pattern: 'needle', path: '~/.ssh' }, 'Error: Path is protected by runtime policy.'],
  ])('%s', async (_, name, input, expected) => {
    const answer = await runner()(name, input);
    if (typeof expected === 'string') expect(answer).toBe(expected);
    else expect(answer).toMatch(expected);
  });

  it('judges a link by where it leads: into a protected place is denied', async () => {
    expect(await runner()('grep_files', { pattern: 'needle', path: 'keys' })).toBe(`Error: "${join(root, 'app/keys')}" leads to ${join(root, '.ssh')} on the host: Path is protected by runtime policy.`);
  });

  it('asks before a path rule lets a link lead out of the folder it allows, and runs only after Run', async () => {
    const run = runner({ agentRuntime: { ...defaultAgentSettings().agentRuntime, permissionRules: [{ id: 'r', scope: 'path_prefix', action: 'allow', value: join(root, 'app') }] } });
    const within = await run('grep_files', { pattern: 'needle', path: 'src' });
    expect(within).toBe('Found 2 files\na.ts\nb.ts');
    expect(pendingCommands()).toEqual([]);
    for (const approved of [false, true]) {
      const call = run('grep_files', { pattern: 'needle', path: 'out', case_insensitive: approved });
      await vi.waitFor(() => expect(pendingCommands()).toHaveLength(1));
      const [card] = pendingCommands();
      expect([card.command, card.warning]).toEqual([`Grep ${join(root, 'app/out')}`, `"${join(root, 'app/out')}" leads to ${join(root, 'outside')} on the host, which the rule does not cover.`]);
      resolveCommandConfirmation(card.id, approved);
      expect(await call).toBe(approved ? 'Found 1 file\nsecret.txt' : 'User cancelled the operation.');
    }
  });
});
