import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from '../browserApiMock';
import type { ExecResult } from '../types/api';
import { commandEcho, ECHO_OUTPUT_LIMIT, resultEcho } from './commandEcho';
import { runHostCommand } from './hostCommands';
import type { ExecTarget } from './sessionTarget';
import { registerLocalWriter } from './terminalSessions';

const plain = (text: string) => text.replace(/\x1b\[[0-9;]*m/g, '');

describe('the echo of a command', () => {
  it.each([
    ['one line', 'uptime', '\r\n❯ uptime\r\n'],
    ['several lines, blank ones and trailing blanks left out', 'cd /srv  \n\nls -la\r\npwd', '\r\n❯ cd /srv\r\n│ ls -la\r\n│ pwd\r\n'],
    ['nothing to show', '  \n', '\r\n❯\r\n'],
  ])('%s', (_case, command, shown) => {
    expect(plain(commandEcho(command))).toBe(shown);
  });

  it.each<[string, ExecResult, string]>([
    ['output and errors of a failing command', { stdout: 'a\n', stderr: 'b: denied\n', code: 2 }, 'a\r\nb: denied\r\n[exit code: 2]\r\n'],
    ['output without colour sequences or CR', { stdout: '\x1b[31mred\x1b[0m\r\nline\n', code: 0 }, 'red\r\nline\r\n'],
    ['an error reply', { error: 'SSH session not found' }, 'Error: SSH session not found\r\n'],
    ['no output at all', { stdout: '', stderr: '', code: 0 }, ''],
  ])('%s', (_case, reply, shown) => {
    expect(plain(resultEcho(reply))).toBe(shown);
  });

  it('cuts long output', () => {
    const shown = plain(resultEcho({ stdout: 'x'.repeat(ECHO_OUTPUT_LIMIT + 5), code: 0 }));
    expect(shown).toBe(`${'x'.repeat(ECHO_OUTPUT_LIMIT)}\r\n... (truncated)\r\n`);
  });

  it('writes the answer dimmed and the exit code in red', () => {
    expect(resultEcho({ stdout: 'ok', code: 1 })).toBe('\x1b[2mok\x1b[0m\r\n\x1b[2;31m[exit code: 1]\x1b[0m\r\n');
  });
});

describe('runHostCommand', () => {
  beforeAll(() => installBrowserApiMock());
  afterEach(() => vi.restoreAllMocks());

  const terminal: ExecTarget = { kind: 'terminal', sessionId: 'echo-t' };
  const files: ExecTarget = { kind: 'sftp', sessionId: 'echo-s' };

  it.each<[string, ExecTarget, boolean, string[]]>([
    ['echoes the command before it runs and the answer after, into the terminal', terminal, true, ['\r\n❯ hostname\r\n', 'ran', 'box\r\n']],
    ['writes nothing unless asked', terminal, false, ['ran']],
    ['writes nothing for a file browser session', files, true, ['ran']],
  ])('%s', async (_case, target, echo, expected) => {
    const written: string[] = [];
    const offs = [terminal, files].map((t) => registerLocalWriter(t.sessionId, (text) => void written.push(plain(text))));
    const ran = async () => {
      written.push('ran');
      return { stdout: 'box\n', code: 0 };
    };
    const exec = vi.spyOn(window.api.ssh, 'execTool').mockImplementation(ran);
    const viaSftp = vi.spyOn(window.api.plugins, 'execViaSftp').mockImplementation(ran);
    await expect(runHostCommand(target, 'hostname', { timeoutMs: 5000, echo })).resolves.toEqual({ stdout: 'box\n', code: 0 });
    expect(written).toEqual(expected);
    const used = target.kind === 'terminal' ? exec : viaSftp;
    expect(used.mock.calls[0][0]).toMatchObject({ command: 'hostname', timeoutMs: 5000 });
    offs.forEach((off) => off());
  });
});
