import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from '../../browserApiMock';
import { newPaneState, type PaneRuntime } from '../../model/paneRecords';
import { useAppStore } from '../../store/useAppStore';
import { initialAppState } from '../../model/appState';
import { pickExecTarget, sshExec } from './sshExec';

const pane = (kind: PaneRuntime['kind'], hostId: string | null, sessionId: string | null): PaneRuntime => ({ ...newPaneState(), kind, hostId, sessionId });

describe('the pane a plugin command runs on', () => {
  it.each<[string, Record<string, PaneRuntime>, ReturnType<typeof pickExecTarget>]>([
    ['the terminal over a file browser', { a: pane('sftp', 'h', 's1'), b: pane('terminal', 'h', 't1') }, { kind: 'terminal', sessionId: 't1' }],
    ['the file browser when the terminal is not connected', { a: pane('terminal', 'h', null), b: pane('sftp', 'h', 's1') }, { kind: 'sftp', sessionId: 's1' }],
    ['the first terminal of the host', { a: pane('terminal', 'other', 'x'), b: pane('terminal', 'h', 't1'), c: pane('terminal', 'h', 't2') }, { kind: 'terminal', sessionId: 't1' }],
    ['none for an editor or a browser pane', { a: pane('editor', 'h', 'e1'), b: pane('browser', 'h', 'b1') }, null],
    ['none for another host', { a: pane('terminal', 'other', 't1') }, null],
  ])('picks %s', (_name, panes, expected) => {
    expect(pickExecTarget(panes, 'h')).toEqual(expected);
  });
});

describe('ssh.exec', () => {
  beforeAll(() => installBrowserApiMock());
  beforeEach(() => {
    useAppStore.setState({ ...initialAppState(), panes: { a: pane('terminal', 'h', 't1'), b: pane('sftp', 'f', 's1') } });
  });

  it('runs on the terminal with a 30 s limit, logs the plugin, and gives standard output only', async () => {
    const exec = vi.spyOn(window.api.ssh, 'execTool').mockResolvedValue({ stdout: 'box\n', stderr: 'warn', code: 1 });
    const log = vi.spyOn(window.api.log, 'info');
    vi.spyOn(console, 'info').mockImplementation(() => {});
    await expect(sshExec('stats', 'h', 'hostname')).resolves.toBe('box\n');
    expect(exec).toHaveBeenCalledWith({ sessionId: 't1', command: 'hostname', timeoutMs: 30000 });
    expect(JSON.parse(log.mock.calls[0][1] ?? '')).toEqual({ pluginId: 'stats', hostId: 'h', command: 'hostname', pane: 'terminal' });
  });

  it.each<[string, string, unknown]>([
    ['an error reply', 'h', { error: 'SSH session not found' }],
    ['a reply without output', 'h', {}],
    ['a host without a pane', 'none', { stdout: 'never' }],
  ])('gives the empty text for %s', async (_name, hostId, reply) => {
    vi.spyOn(window.api.ssh, 'execTool').mockResolvedValue(reply as never);
    vi.spyOn(console, 'info').mockImplementation(() => {});
    await expect(sshExec('p', hostId, 'ls')).resolves.toBe('');
  });

  it('runs over the file browser session when the host has only that', async () => {
    const exec = vi.spyOn(window.api.plugins, 'execViaSftp').mockResolvedValue({ stdout: 'ok' });
    vi.spyOn(console, 'info').mockImplementation(() => {});
    await expect(sshExec('p', 'f', 'uptime')).resolves.toBe('ok');
    expect(exec).toHaveBeenCalledWith({ sftpSessionId: 's1', command: 'uptime', timeoutMs: 30000 });
  });

  it('rejects when the call itself is refused', async () => {
    vi.spyOn(window.api.ssh, 'execTool').mockRejectedValue(new Error('invalid args'));
    vi.spyOn(console, 'info').mockImplementation(() => {});
    await expect(sshExec('p', 'h', 'ls')).rejects.toThrow('invalid args');
  });
});
