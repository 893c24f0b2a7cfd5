import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { shellQuoteSingle } from '../../../lib/shellWords';
import type { PaneRuntime } from '../../../model/paneRecords';
import { buildSlashCommands } from './buildSlashCommands';
import { gitSession, inTerminalFolder } from './gitCommands';
import type { SlashServices } from './slashContext';
import { panelRecord, runCommand, testServices } from './slashTestContext';

// A session's one-shot commands as a host runs them: a fresh shell in the login folder.
const root = mkdtempSync(join(tmpdir(), 'vantrel-slash-git-'));
const login = join(root, 'home');
const env = {
  PATH: '/usr/bin:/bin',
  HOME: login,
  GIT_AUTHOR_NAME: 'T',
  GIT_AUTHOR_EMAIL: 't@example.invalid',
  GIT_COMMITTER_NAME: 'T',
  GIT_COMMITTER_EMAIL: 't@example.invalid',
  GIT_CONFIG_NOSYSTEM: '1',
};
const shell = (command: string, cwd = login) => spawnSync('sh', ['-c', command], { encoding: 'utf8', env, cwd });
const execInLogin: SlashServices['exec'] = async (_sessionId, command) => {
  const { stdout, stderr, status } = shell(command);
  return { stdout, stderr, code: status ?? -1 };
};
const git = (folder: string, command: string) => shell(`git ${command}`, folder).stdout.trim();

function repository(folder: string, file: string): string {
  mkdirSync(folder, { recursive: true });
  shell(`git init -q -b main && echo one > ${file} && git add -A && git commit -qm start`, folder);
  return folder;
}

const terminal = (workspacePath: string | null, status: PaneRuntime['status'] = 'connected'): PaneRuntime => ({ hostId: 'h', kind: 'terminal', sessionId: 's1', status, workspacePath });

// Both repositories are made once and copied fresh for each test.
const made = mkdtempSync(join(tmpdir(), 'vantrel-slash-repos-'));
const second = join(root, 'work two');
beforeAll(() => {
  repository(join(made, 'home'), 'login.txt');
  repository(join(made, 'work two'), 'app.txt');
});
beforeEach(() => {
  rmSync(root, { recursive: true, force: true });
  shell(`cp -a ${shellQuoteSingle(made)} ${shellQuoteSingle(root)}`, tmpdir());
});
afterAll(() => [root, made].forEach((folder) => rmSync(folder, { recursive: true, force: true })));

function setUp(panes: Record<string, PaneRuntime>, focused: string | null, answer: string | null = null) {
  const record = panelRecord({}, panes, focused);
  const table = buildSlashCommands(record.context, testServices(record, { exec: execInLogin, answer }));
  return { record, table };
}

describe('the terminal the git commands use', () => {
  const sftp: PaneRuntime = { hostId: 'h', kind: 'sftp', sessionId: 's0', status: 'connected' };
  it.each([
    ['the focused terminal', { a: terminal('/a'), b: { ...terminal('/b'), sessionId: 's2' } }, 'b', { sessionId: 's2', folder: '/b' }],
    ['the first connected terminal when another pane has the focus', { f: sftp, a: terminal('/a', 'connecting'), b: terminal('/b') }, 'f', { sessionId: 's1', folder: '/b' }],
    ['no folder when the tracked one is not safe to inline', { a: terminal('/srv/$(reboot)') }, 'a', { sessionId: 's1', folder: null }],
    ['no folder when none is tracked', { a: terminal(null) }, 'a', { sessionId: 's1', folder: null }],
    ['none without a connected terminal', { f: sftp }, 'f', null],
  ])('%s', (_, panes, focused, expected) => expect(gitSession({ panes, focusedPaneId: focused, hosts: [] })).toEqual(expected));

  it('runs from the quoted folder, grouped so nothing runs elsewhere when the folder is gone', () => {
    expect(inTerminalFolder({ sessionId: 's', folder: "/srv/it's" }, 'a || b')).toBe(`cd -- '/srv/it'"'"'s' && { a || b; }`);
    expect(inTerminalFolder({ sessionId: 's', folder: null }, 'a || b')).toBe('a || b');
  });
});

describe('/commit', () => {
  it("commits in the repository the terminal is in, with the message's apostrophe kept", async () => {
    writeFileSync(join(second, 'app.txt'), 'two\n');
    writeFileSync(join(login, 'login.txt'), 'changed\n');
    const { record, table } = setUp({ t: terminal(second) }, 't', "it's done");
    await runCommand(table, '/commit');
    expect(record.prompts).toEqual([{ message: 'Commit message:', defaultValue: '', title: `Folder: ${second} · Repository: ${second}` }]);
    expect(git(second, 'log -1 --format=%s')).toBe("it's done");
    expect(git(login, 'log -1 --format=%s')).toBe('start');
    expect(record.lastReply()).toMatch(/^```\n\[main [0-9a-f]+\] it's done\n[\s\S]*\n```$/);
  });

  it('without a tracked folder commits where the session starts, and says so first', async () => {
    writeFileSync(join(login, 'login.txt'), 'changed\n');
    const { record, table } = setUp({ t: terminal(null) }, 't', 'login change');
    await runCommand(table, '/commit');
    expect(record.prompts[0].title).toBe(`Folder: ${login} · Repository: ${login}`);
    expect(git(login, 'log -1 --format=%s')).toBe('login change');
  });

  it('a tracked folder that is gone commits nowhere and says why', async () => {
    writeFileSync(join(login, 'login.txt'), 'changed\n');
    const { record, table } = setUp({ t: terminal(join(root, 'gone')) }, 't', 'lost');
    await runCommand(table, '/commit');
    expect(git(login, 'log -1 --format=%s')).toBe('start');
    expect(record.lastReply()).toMatch(/^```\n.*can't cd to .*gone\n```$/);
  });

  it.each([null, '   '])('a cancelled or blank message (%j) ends it without a reply or a commit', async (answer) => {
    writeFileSync(join(second, 'app.txt'), 'two\n');
    const { record, table } = setUp({ t: terminal(second) }, 't', answer);
    await runCommand(table, '/commit');
    expect(record.messages).toEqual([]);
    expect(git(second, 'status --short')).toBe('M app.txt');
  });
});

describe('the other git commands run where the terminal is', () => {
  it('/branch names the branch of the focused terminal', async () => {
    git(second, 'checkout -qb feature');
    const { record, table } = setUp({ t: terminal(second) }, 't');
    await runCommand(table, '/branch');
    expect(record.lastReply()).toBe('Current branch: feature');
  });

  it('/branch outside a repository says unknown', async () => {
    const { record, table } = setUp({ t: terminal(root) }, 't');
    await runCommand(table, '/branch');
    expect(record.lastReply()).toBe('Current branch: unknown');
  });

  it('/diff shows the changed files, or that there is none', async () => {
    const { record, table } = setUp({ t: terminal(second) }, 't');
    await runCommand(table, '/diff');
    expect(record.lastReply()).toBe('No diff output.');
    writeFileSync(join(second, 'app.txt'), 'two\nthree\n');
    await runCommand(table, '/diff');
    expect(record.lastReply()).toMatch(/^```\napp\.txt \| 3 \+\+-\n 1 file changed, 2 insertions\(\+\), 1 deletion\(-\)\n```$/);
  });

  it('/init writes the template once', async () => {
    const { record, table } = setUp({ t: terminal(second) }, 't');
    await runCommand(table, '/init');
    expect(record.lastReply()).toBe('`AGENTS.md` created in the current directory. Open it in the editor and fill in project-specific instructions.');
    expect(readFileSync(join(second, 'AGENTS.md'), 'utf8')).toBe(
      '# Project Instructions\n\n## Overview\nDescribe this project briefly.\n\n## Stack\nList the main technologies used.\n\n## Conventions\n- Code style and formatting rules\n- File organization\n\n## Important Notes\n- Anything the AI agent should know before working on this project\n',
    );
    expect(existsSync(join(login, 'AGENTS.md'))).toBe(false);
    await runCommand(table, '/init');
    expect(record.lastReply()).toBe('An `AGENTS.md` already exists in the current directory. Edit it directly or delete it first.');
  });

  it('/init in a folder it cannot write to', async () => {
    const { record, table } = setUp({ t: terminal('/proc') }, 't');
    await runCommand(table, '/init');
    expect(record.lastReply()).toBe('Failed to create `AGENTS.md`. Check your permissions.');
  });

  it('/review sends a prompt of the log, the status and the diff, and leaves no gathering note', async () => {
    writeFileSync(join(second, 'app.txt'), 'two\n');
    const { record, table } = setUp({ t: terminal(second) }, 't');
    await runCommand(table, '/review');
    expect(record.messages).toEqual([]);
    expect(record.sent).toHaveLength(1);
    const [prompt] = record.sent;
    const hash = git(second, 'log -1 --format=%h');
    expect(prompt).toContain(`Please review the following git changes:\n\n\n## Recent commits\n${hash} start\n\n## Changed files\nM app.txt\n\n## Diff\n\`\`\`diff\ndiff --git a/app.txt b/app.txt`);
    expect(prompt.endsWith('+two\n```\n\n\nPlease: (1) summarize what these changes do, (2) identify any bugs, issues, or security concerns, (3) suggest specific improvements.')).toBe(true);
  });

  it('/review of a clean repository reviews the history only', async () => {
    const { record, table } = setUp({ t: terminal(second) }, 't');
    await runCommand(table, '/review');
    expect(record.sent[0]).toContain('## Diff\n(no uncommitted changes — reviewing commit history only)');
    expect(record.sent[0]).not.toContain('## Changed files');
  });

  it('/review outside a repository', async () => {
    const { record, table } = setUp({ t: terminal(root) }, 't');
    await runCommand(table, '/review');
    expect(record.sent).toEqual([]);
    expect(record.messages.map((message) => message.kind === 'assistant' && message.content)).toEqual(['No git repository found. Make sure the server directory is a git repo (`git init` / `git clone`).']);
  });

  it('a command the session refuses counts as one without output', async () => {
    const record = panelRecord({}, { t: terminal(second) }, 't');
    const table = buildSlashCommands(record.context, testServices(record, { exec: async () => ({ error: 'Session not found' }) }));
    await runCommand(table, '/branch');
    expect(record.lastReply()).toBe('Current branch: unknown');
  });
});
