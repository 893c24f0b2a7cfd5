import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from '../../../browserApiMock';
import { shellHostsAt } from '../../../test/localShellHost';
import { clearProjectContextCache, loadRemoteProjectContext, PROJECT_CONTEXT_COMMAND } from './projectContext';

let root = '';
const home = (name: string, files: Record<string, string>) => {
  const dir = join(root, name);
  mkdirSync(join(dir, '.vantrel'), { recursive: true });
  for (const [file, content] of Object.entries(files)) writeFileSync(join(dir, file), content);
  return dir;
};

let homes: Record<string, string> = {};
beforeAll(() => {
  installBrowserApiMock();
  root = mkdtempSync(join(tmpdir(), 'project-context-'));
  homes = {
    agents: home('agents', { 'AGENTS.md': '\n  Use pnpm.\n\n', 'CLAUDE.md': 'not this one' }),
    claude: home('claude', { 'CLAUDE.md': 'Run make check.' }),
    own: home('own', { '.vantrel/instructions.md': 'Deploy with ansible.' }),
    none: home('none', {}),
  };
});
afterAll(() => rmSync(root, { recursive: true, force: true }));
afterEach(() => {
  vi.restoreAllMocks();
  for (const id of [...Object.keys(homes), 'gone']) clearProjectContextCache(id);
});

describe('loadRemoteProjectContext', () => {
  it.each([
    ['agents', '**AGENTS.md**:\nUse pnpm.'],
    ['claude', '**CLAUDE.md**:\nRun make check.'],
    ['own', '**.vantrel/instructions.md**:\nDeploy with ansible.'],
    ['none', null],
  ])('reads the first instruction file of session %s', async (sessionId, expected) => {
    const ran = shellHostsAt(homes);
    expect(await loadRemoteProjectContext(sessionId, true)).toBe(expected);
    expect(ran).toEqual([{ sessionId, command: PROJECT_CONTEXT_COMMAND, timeoutMs: 5000 }]);
  });

  it('fetches once per session: later sends, found or not, and a failed fetch are answered from the cache', async () => {
    const ran = shellHostsAt(homes);
    expect(await loadRemoteProjectContext('agents', true)).toContain('Use pnpm.');
    expect(await loadRemoteProjectContext('agents', false)).toContain('Use pnpm.');
    expect(await loadRemoteProjectContext('none', true)).toBeNull();
    expect(await loadRemoteProjectContext('none', true)).toBeNull();
    expect(await loadRemoteProjectContext('gone', true)).toBeNull();
    expect(await loadRemoteProjectContext('gone', true)).toBeNull();
    expect(ran.map((call) => call.sessionId)).toEqual(['agents', 'none', 'gone']);
  });

  it('fetches nothing without a session, or for an ongoing conversation without a cached result', async () => {
    const ran = shellHostsAt(homes);
    expect(await loadRemoteProjectContext(null, true)).toBeNull();
    expect(await loadRemoteProjectContext('claude', false)).toBeNull();
    expect(ran).toEqual([]);
  });

  it('reads the file again after its cache was cleared', async () => {
    const ran = shellHostsAt(homes);
    await loadRemoteProjectContext('claude', true);
    writeFileSync(join(homes.claude, 'CLAUDE.md'), 'Run make test.');
    clearProjectContextCache('claude');
    expect(await loadRemoteProjectContext('claude', true)).toBe('**CLAUDE.md**:\nRun make test.');
    expect(ran).toHaveLength(2);
  });
});
