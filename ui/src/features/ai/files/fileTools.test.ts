import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, linkSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from '../../../browserApiMock';
import { registerLocalWriter } from '../../../services/terminalSessions';
import type { ToolDisplayMsg } from '../../../types/aiConversation';
import { defaultAgentSettings, type AgentSettings } from '../agentSettings';
import { pendingCommands, resolveCommandConfirmation } from '../approvalQueue';
import { clearDeniedPermissions } from '../permissionEngine';
import { createToolRunner } from '../toolRunner';
import { eventually } from '../../../test/conditionBounds';
import { runInLocalShell } from '../../../test/localShell';
import { capNumberedOutput, numberLines, textLines } from './readPlan';
import { executeAgentReadFileTool } from './readFileTool';
import { clearRemoteReadState } from './readState';

// The host is this machine: each exec runs in a real shell, with a PATH that may hold a tool of another kind of host.
let root = '';
const fakeTools = {
  // Lies about files named "lied-to", as a corrupting host would.
  lying: { sha256sum: `#!/bin/sh\ncase "$2" in *lied-to*) echo ${'0'.repeat(64)} "$2";; *) exec /usr/bin/sha256sum "$@";; esac\n` },
  // A dd that reports nothing, and a wc that pads its count with blanks, as some systems' wc does.
  padded: { dd: `#!/bin/sh\nexec /bin/dd status=none "$@"\n`, wc: `#!/bin/sh\nprintf '%8d\\n' "$(/usr/bin/wc "$@")"\n` },
  // Loses the last byte of its standard input, as a channel that ended early would.
  short: { dd: `#!/bin/sh\nhead -c -1 | /bin/dd "$@"\n` },
};
let fakeTool: keyof typeof fakeTools | null = null;
beforeAll(() => {
  installBrowserApiMock();
  root = mkdtempSync(join(tmpdir(), 'file-tools-'));
  for (const dir of ['app', 'outside', 'tmp']) mkdirSync(join(root, dir), { recursive: true });
  writeFileSync(join(root, 'outside/secret.txt'), 'secret\n');
  symlinkSync(join(root, 'outside/secret.txt'), join(root, 'app/out.txt'));
  for (const [kind, tools] of Object.entries(fakeTools)) {
    mkdirSync(join(root, 'bin', kind), { recursive: true });
    for (const [name, script] of Object.entries(tools)) writeFileSync(join(root, 'bin', kind, name), script, { mode: 0o755 });
  }
});
beforeEach(() => {
  vi.spyOn(window.api.ssh, 'execTool').mockImplementation(async ({ command, stdin }) =>
    runInLocalShell(`umask 022\n${command}`, { PATH: `${fakeTool ? `${join(root, 'bin', fakeTool)}:` : ''}/usr/bin:/bin`, HOME: root, TMPDIR: join(root, 'tmp') }, stdin),
  );
});
afterAll(() => {
  rmSync(root, { recursive: true, force: true });
});
afterEach(() => {
  vi.restoreAllMocks();
  clearDeniedPermissions('conv-files');
  clearRemoteReadState();
  fakeTool = null;
  // Whatever a write did, its copy is gone.
  const left = readdirSync(join(root, 'tmp'));
  for (const name of left) rmSync(join(root, 'tmp', name));
  expect(left).toEqual([]);
});

function runner(patch: Partial<AgentSettings> = {}) {
  const cards: ToolDisplayMsg[] = [];
  const settings = () => ({ ...defaultAgentSettings(), allowFileWrite: true, allowFileRemove: true, ...patch });
  const run = createToolRunner({ conversationId: 'conv-files', agentMode: true, agentTarget: { sessionId: 'local', hostLabel: 'here', cwdHint: join(root, 'app') }, remoteHome: root, addCard: (card) => cards.push(card), settings });
  return { run, cards };
}

const app = (name: string) => join(root, 'app', name);
const lines = (count: number, width = 10) => Array.from({ length: count }, (_, i) => `${String(i + 1).padStart(width, '0')}`).join('\n') + '\n';

describe('file tools on a real shell', () => {
  it('writes a new file with the umask mode and a 200 KB one in pieces, each verified', async () => {
    const { run } = runner();
    expect(await run('write_file', { file_path: app('new.txt'), content: 'hello\n' })).toBe(`File created successfully at: ${app('new.txt')}`);
    expect(statSync(app('new.txt')).mode & 0o777).toBe(0o644);
    expect(await run('write_file', { file_path: app('made/on/the/way.txt'), content: 'deep\n' })).toBe(`File created successfully at: ${app('made/on/the/way.txt')}`);
    expect(readFileSync(app('made/on/the/way.txt'), 'utf8')).toBe('deep\n');
    const big = 'é'.repeat(50000) + lines(10000);
    expect(await run('write_file', { file_path: app('big.txt'), content: big })).toBe(`File created successfully at: ${app('big.txt')}`);
    expect(readFileSync(app('big.txt'), 'utf8')).toBe(big);
  });

  it.each([
    ['an edit', 'str_replace', { old_string: 'old', new_string: 'new' }],
    ['a whole write, checked in its own exec', 'write_file', { content: 'echo new\n' }],
  ])('%s writes an existing file in place: its inode, 0755 mode and hard link stay', async (_, name, input) => {
    rmSync(app('tool.sh'), { force: true });
    rmSync(app('tool-link.sh'), { force: true });
    writeFileSync(app('tool.sh'), 'echo old\n', { mode: 0o755 });
    chmodSync(app('tool.sh'), 0o755);
    linkSync(app('tool.sh'), app('tool-link.sh'));
    const before = statSync(app('tool.sh'));
    const { run, cards } = runner();
    expect(await run('read_file', { file_path: app('tool.sh') })).toBe('1\techo old');
    expect(await run(name, { file_path: app('tool.sh'), ...input })).toBe(`The file ${app('tool.sh')} has been updated successfully.`);
    const after = statSync(app('tool.sh'));
    expect([after.ino, after.mode & 0o777, after.nlink]).toEqual([before.ino, 0o755, 2]);
    expect(readFileSync(app('tool-link.sh'), 'utf8')).toBe('echo new\n');
    expect(cards.at(-1)).toMatchObject({ status: 'approved', undoSnapshot: { path: app('tool.sh'), content: 'echo old\n' } });
  });

  it('answers a 5 MiB file with the true too-large text and reads a 100-line range of it', async () => {
    writeFileSync(app('huge.log'), lines(500000));
    const { run } = runner();
    expect(await run('read_file', { file_path: app('huge.log') })).toBe(
      `Error: File is too large to read in full (5500000 bytes, 500000 lines). Use offset and limit parameters to read specific sections (e.g. offset=1, limit=2000), or use grep_files to search for specific content.`,
    );
    const range = await run('read_file', { file_path: app('huge.log'), offset: 250001, limit: 100 });
    expect(range.split('\n')[0]).toBe('[... 250000 lines omitted above]');
    expect(range.split('\n')[1]).toBe('250001\t0000250001');
    expect(range.split('\n')[100]).toBe('250100\t0000250100');
    expect(range.endsWith('[... 249900 lines omitted below. Use offset/limit to read more.]')).toBe(true);
  });

  it('reads a long range only as far as its capped answer shows, and answers as from the whole text', async () => {
    const text = Array.from({ length: 60000 }, (_, i) => (i % 7 === 0 ? 'é'.repeat(i % 3000) : `row ${i}`)).join('\n') + '\n';
    writeFileSync(app('long.txt'), text);
    const all = textLines(text);
    const expected = capNumberedOutput(numberLines(all, 1, all.length)).text;
    expect(await executeAgentReadFileTool({ session: { sessionId: 'local', hostLabel: 'here' }, addCard: () => {} }, { path: app('long.txt'), offset: 1, limit: 60000 })).toBe(expected);
  });

  it.each([
    ['a relative read', 'read_file', { file_path: 'notes.txt' }, 'Error: Path must be absolute (starting with /)'],
    ['a relative write', 'write_file', { file_path: 'notes.txt', content: 'x' }, 'Error: Path must be absolute (starting with /)'],
    ['an edit through a link out of the folder', 'str_replace', { file_path: '<app>/out.txt', old_string: 'secret', new_string: 'x' }, 'Error: path resolves outside workspace via symlink — resolved to <root>/outside/secret.txt'],
    ['a removal through a link out of the folder', 'remove_file', { file_path: '<app>/out.txt' }, 'Error: path resolves outside workspace via symlink — resolved to <root>/outside/secret.txt'],
    ['an overwrite of a file never read', 'write_file', { file_path: '<app>/out-of-mind.txt', content: 'x' }, 'Error: File "<app>/out-of-mind.txt" already exists but has not been read in this session. You MUST read the file using read_file before completely overwriting it to avoid accidental data loss.'],
    ['a missing file', 'read_file', { file_path: '<app>/absent.txt' }, 'Error: File not found or unreadable: <app>/absent.txt'],
    ['a device', 'read_file', { file_path: '/dev/urandom' }, "Error: Cannot read '/dev/urandom': this device file would block or produce infinite output."],
  ])('refuses %s', async (_, name, input, expected) => {
    writeFileSync(app('out-of-mind.txt'), 'kept\n');
    const fill = (value: unknown) => (typeof value === 'string' ? value.replace('<app>', join(root, 'app')).replace('<root>', root) : value);
    const filled = Object.fromEntries(Object.entries(input).map(([key, value]) => [key, fill(value)]));
    expect(await runner().run(name, filled)).toBe(fill(expected));
    expect(readFileSync(join(root, 'outside/secret.txt'), 'utf8')).toBe('secret\n');
    expect(readFileSync(app('out-of-mind.txt'), 'utf8')).toBe('kept\n');
  });

  it('refuses a write after a partial read, and one after the file changed', async () => {
    writeFileSync(app('part.txt'), lines(10));
    const { run } = runner();
    await run('read_file', { file_path: app('part.txt'), offset: 1, limit: 2 });
    expect(await run('write_file', { file_path: app('part.txt'), content: 'x' })).toBe('Error: File has not been read yet. Read it first before writing to it.');
    await run('read_file', { file_path: app('part.txt') });
    spawnSync('/bin/sh', ['-c', `touch -d '+1 hour' '${app('part.txt')}'`], { encoding: 'utf8', env: { PATH: '/usr/bin:/bin' } });
    expect(await run('str_replace', { file_path: app('part.txt'), old_string: '0000000001', new_string: 'x' })).toBe(
      'Error: File has been modified since read, either by the user or by a linter. Read it again before attempting to edit it.',
    );
    expect(await run('write_file', { file_path: app('part.txt'), content: 'x' })).toBe(
      'Error: File has been modified since read, either by the user or by a linter. Read it again before attempting to write it.',
    );
    expect(readFileSync(app('part.txt'), 'utf8')).toBe(lines(10));
  });

  it("shows a checked write in the terminal without the file as it stood or the markers, and a refused one not at all", async () => {
    const shown: string[] = [];
    const unregister = registerLocalWriter('local', (text) => shown.push(text));
    writeFileSync(app('shown.txt'), 'the old bytes\n');
    const { run } = runner();
    await run('read_file', { file_path: app('shown.txt') });
    expect(await run('write_file', { file_path: app('shown.txt'), content: 'new\n' })).toBe(`The file ${app('shown.txt')} has been updated successfully.`);
    await run('read_file', { file_path: app('shown.txt'), offset: 1, limit: 1 });
    expect(await run('write_file', { file_path: app('shown.txt'), content: 'refused\n' })).toBe('Error: File has not been read yet. Read it first before writing to it.');
    unregister();
    const transcript = shown.join('');
    expect(transcript.split(`write_file ${app('shown.txt')}`)).toHaveLength(2);
    expect(transcript).not.toMatch(/the old bytes|__VANTREL_/);
  });

  it('keeps the undo snapshot when the hash after the write differs: the file was already written', async () => {
    writeFileSync(app('lied-to.txt'), 'before\n');
    const { run, cards } = runner();
    await run('read_file', { file_path: app('lied-to.txt') });
    fakeTool = 'lying';
    const answer = await run('write_file', { file_path: app('lied-to.txt'), content: 'after\n' });
    expect(answer).toMatch(/^Write verification failed: SHA-256 mismatch \(expected [0-9a-f]{16}…, got 0{16}…\)\.$/);
    expect(cards.at(-1)).toMatchObject({ status: 'error', undoSnapshot: { path: app('lied-to.txt'), content: 'before\n' } });
  });

  it.each([
    ['writes an existing file where wc pads its count', 'padded', true, true],
    ['writes nothing over an existing file when the copy did not arrive whole', 'short', true, false],
    ['writes a new file where wc pads its count', 'padded', false, true],
    ['leaves no new file behind when it did not arrive whole', 'short', false, false],
  ] as const)('%s', async (_, tool, existing, written) => {
    const path = app(`copied-${tool}-${existing}.txt`);
    const content = 'é€\u{1F600}\n';
    rmSync(path, { force: true });
    const { run, cards } = runner();
    if (existing) {
      writeFileSync(path, 'before\n');
      await run('read_file', { file_path: path });
    }
    fakeTool = tool;
    const answer = await run('write_file', { file_path: path, content });
    const done = existing ? `The file ${path} has been updated successfully.` : `File created successfully at: ${path}`;
    expect(answer).toBe(written ? done : '[exit code: 1]');
    expect(existsSync(path) ? readFileSync(path, 'utf8') : null).toBe(written ? content : existing ? 'before\n' : null);
    expect(cards.at(-1)?.status).toBe(written ? 'approved' : 'error');
  });

  it('asks before a write with the diff on the card, and a refusal leaves the file', async () => {
    writeFileSync(app('asked.txt'), 'one\n');
    const { run, cards } = runner({ allowFileWrite: false });
    await run('read_file', { file_path: app('asked.txt') });
    const writing = run('write_file', { file_path: app('asked.txt'), content: 'two\n' });
    await eventually(() => expect(pendingCommands()).toHaveLength(1));
    expect(pendingCommands()[0]).toMatchObject({ command: `write_file ${app('asked.txt')}`, fileDiff: { path: app('asked.txt') } });
    resolveCommandConfirmation(pendingCommands()[0].id, false);
    expect(await writing).toBe('User cancelled the operation.');
    expect(cards.at(-1)?.status).toBe('cancelled');
    expect(readFileSync(app('asked.txt'), 'utf8')).toBe('one\n');
  });

  it('reads an empty file as such, writes it afterwards, and removes it', async () => {
    writeFileSync(app('empty.txt'), '');
    const { run } = runner();
    expect(await run('read_file', { file_path: app('empty.txt') })).toBe('The file is empty. Note: the file exists but has no content.');
    expect(await run('write_file', { file_path: app('empty.txt'), content: '' })).toBe(`The file ${app('empty.txt')} has been updated successfully.`);
    expect(await run('remove_file', { file_path: app('empty.txt') })).toBe(`Removed: ${app('empty.txt')}`);
    expect(await run('remove_file', { file_path: app('empty.txt') })).toBe(`Removed: ${app('empty.txt')}`);
  });
});
