import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from '../../browserApiMock';
import { installMatchMedia } from '../../test/matchMedia';
import { isShellLive, readSessionScreen, sessionReplay } from '../../services/terminalSessions';
import { useAppStore } from '../../store/useAppStore';
import type { SessionOptions, ShellDataCallback } from '../../types/api';
import { DEFAULT_TERMINAL_PREFS } from '../../model/terminalPreferences';
import { TerminalPanel } from './TerminalPanel';
import type { PaneConnection } from './terminalReconnect';

const PANE = 'pane-t';
const host = {
  id: 'h1',
  name: 'web',
  hostname: '127.0.0.1',
  port: 22,
  username: 'u',
  authType: 'password' as const,
  startupSnippet: '  source ~/.env  ',
};
const connection: PaneConnection = { connectPaneToHost: async () => undefined, disconnectPaneSession: async () => undefined };

let shellCalls: SessionOptions[];
let inputs: string[];
let resizes: number[][];
let output: Map<string, ShellDataCallback>;
let closers: Map<string, () => void>;

function setPane(sessionId: string, fields: Record<string, unknown> = {}) {
  useAppStore.setState({
    hosts: [host],
    tabOrder: [PANE],
    focusedPaneId: PANE,
    terminalPrefs: { ...DEFAULT_TERMINAL_PREFS },
    panes: { [PANE]: { hostId: 'h1', kind: 'terminal', sessionId, status: 'connected', ...fields } },
  });
}

async function settle() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(100);
  });
}

function screenText(sessionId: string): string {
  return readSessionScreen(sessionId) ?? '';
}

beforeEach(() => {
  installMatchMedia();
  vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'setTimeout', 'clearTimeout', 'Date'] });
  installBrowserApiMock();
  shellCalls = [];
  inputs = [];
  resizes = [];
  output = new Map();
  closers = new Map();
  Object.assign(window.api.ssh, {
    shell: async (opts: SessionOptions) => {
      shellCalls.push(opts);
      return { ok: true };
    },
    onData: (id: string, cb: ShellDataCallback) => {
      output.set(id, cb);
      return () => output.delete(id);
    },
    onShellClosed: (id: string, cb: () => void) => {
      closers.set(id, cb);
      return () => closers.delete(id);
    },
    sendInput: (_id: string, data: string) => void inputs.push(data),
    resize: (_id: string, ...size: number[]) => void resizes.push(size),
    getCwd: async () => null,
  });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('TerminalPanel', () => {
  it('starts the shell, then sends the trimmed snippet before the quoted cd', async () => {
    setPane('s-start', { workspacePath: "/srv/it's" });
    render(<TerminalPanel paneId={PANE} connection={connection} />);
    await settle();
    expect(shellCalls).toHaveLength(1);
    expect(shellCalls[0]).toMatchObject({ sessionId: 's-start', termEnv: 'xterm-256color', agentForwarding: false });
    expect(shellCalls[0]).not.toHaveProperty('localShellPath');
    expect(inputs).toEqual(['source ~/.env\r', `cd -- '/srv/it'"'"'s'\n`]);
    expect(isShellLive('s-start')).toBe(true);
  });

  it('never types a directory holding a control character', async () => {
    setPane('s-ctl', { workspacePath: '/tmp/x\rrm -rf ~' });
    render(<TerminalPanel paneId={PANE} connection={connection} />);
    await settle();
    expect(inputs).toEqual(['source ~/.env\r']);
  });

  it('adopts a live shell on remount: no new shell, the earlier screen, and one forced resize', async () => {
    setPane('s-live');
    const first = render(<TerminalPanel paneId={PANE} connection={connection} />);
    await settle();
    output.get('s-live')!('hello from before\r\n');
    first.unmount();
    // Output while no panel shows the session still reaches the buffer.
    output.get('s-live')!('while moving\r\n');
    resizes = [];
    // A measurable container, so that the adopted shell gets its size.
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(640);
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(384);
    render(<TerminalPanel paneId={PANE} connection={connection} />);
    await settle();
    expect(shellCalls).toHaveLength(1);
    expect(sessionReplay('s-live')).toBe('hello from before\r\nwhile moving\r\n');
    expect(screenText('s-live')).toContain('while moving');
    expect(resizes).toHaveLength(1);
  });

  it('shows an empty terminal and keeps the pane connected when the shell start fails', async () => {
    setPane('s-fail');
    window.api.ssh.shell = async () => ({ error: 'no shell' });
    render(<TerminalPanel paneId={PANE} connection={connection} />);
    await settle();
    expect(useAppStore.getState().panes[PANE].status).toBe('connected');
    expect(isShellLive('s-fail')).toBe(false);
    expect(screenText('s-fail').trim()).toBe('');
  });

  it('writes the closed notice at the end of the shell without auto-reconnect', async () => {
    setPane('s-end');
    render(<TerminalPanel paneId={PANE} connection={connection} />);
    await settle();
    act(() => closers.get('s-end')!());
    await settle();
    expect(screenText('s-end')).toContain('[Session closed]');
    expect(isShellLive('s-end')).toBe(false);
  });

  it('swallows cursor-shape requests of remote programs', async () => {
    setPane('s-cursor');
    render(<TerminalPanel paneId={PANE} connection={connection} />);
    await settle();
    output.get('s-cursor')!('a\x1b[6 qb');
    await settle();
    expect(screenText('s-cursor')).toContain('ab');
  });

  it('opens the window\'s context menu at the pointer, pastes from it, and pastes at once when asked', async () => {
    setPane('s-menu');
    render(<TerminalPanel paneId={PANE} connection={connection} />);
    await settle();
    const host = screen.getByRole('application', { name: 'Terminal' });
    fireEvent.contextMenu(host, { clientX: 290, clientY: 190 });
    const menu = screen.getByRole('menu', { name: 'Terminal actions' });
    expect([menu.style.left, menu.style.top]).toEqual(['290px', '190px']);
    expect(screen.getAllByRole('menuitem').map((item) => item.textContent)).toEqual(['Copy', 'Paste', 'Select all']);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();

    window.api.clipboard.readText = async () => 'from menu';
    fireEvent.contextMenu(host, { clientX: 20, clientY: 20 });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Paste' }));
    await settle();
    expect(screen.queryByRole('menu')).toBeNull();
    expect(inputs.at(-1)).toBe('from menu');

    window.api.clipboard.readText = async () => 'pasted';
    act(() => useAppStore.getState().setTerminalPrefs({ rightClickPaste: true }));
    fireEvent.contextMenu(host, { clientX: 10, clientY: 10 });
    await settle();
    expect(screen.queryByRole('menu')).toBeNull();
    expect(inputs.at(-1)).toBe('pasted');
  });
});
