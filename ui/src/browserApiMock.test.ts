import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from './browserApiMock';
import { PREVIEW_AIKEY_PREFIX, PREVIEW_CRED_PREFIX, SECRETS_REFUSED } from './lib/previewSurface/storage';
import { flushPromises, installFakeGuiHostIpc } from './test/fakeGuiHostIpc';
import type { VantrelApi } from './types/api';

function install(): VantrelApi {
  delete (window as Partial<Window>).api;
  delete window.__VANTREL_BROWSER_MOCK__;
  delete window.__VANTREL_UPDATE_HANDLERS__;
  installBrowserApiMock();
  return window.api;
}

describe('browser-preview surface', () => {
  let api: VantrelApi;

  beforeEach(() => {
    localStorage.clear();
    api = install();
  });

  it('installs nothing, not even the globals, when window.api exists', () => {
    const existing = window.api;
    delete window.__VANTREL_BROWSER_MOCK__;
    delete window.__VANTREL_TRIGGER_UPDATE__;
    installBrowserApiMock();
    expect(window.api).toBe(existing);
    expect(window.__VANTREL_BROWSER_MOCK__).toBeUndefined();
    expect(window.__VANTREL_TRIGGER_UPDATE__).toBeUndefined();
  });

  it('keeps hosts and credentials in local storage', async () => {
    await api.hosts.save([{ id: 'h1', name: 'a', hostname: 'h', port: 22, username: 'u', authType: 'password' }]);
    await expect(api.hosts.load()).resolves.toHaveLength(1);
    await expect(api.creds.get('unknown')).resolves.toEqual({});
    await api.creds.set('h1', { password: 'pw' });
    await expect(api.creds.get('h1')).resolves.toEqual({ password: 'pw' });
    localStorage.setItem('vantrel-v2-dev-hosts', '{broken');
    await expect(api.hosts.load()).resolves.toEqual([]);
  });

  // Every fixed answer, spelled out: callers and the settings screen show these texts.
  const aiRequest = { provider: 'openai' as const, url: 'https://x/chat/completions', body: {} };
  const fixedAnswers: [string, (a: VantrelApi) => unknown, unknown][] = [
    ['ssh.connect', (a) => a.ssh.connect({ sessionId: 's' }), { ok: true }],
    ['ssh.exec', (a) => a.ssh.exec({ sessionId: 's', command: 'ls' }), { stdout: '', stderr: 'Browser mock: no real SSH', code: 1 }],
    ['ssh.execTool', (a) => a.ssh.execTool({ sessionId: 's', command: 'ls' }), { stdout: '', stderr: 'Browser mock: no real SSH', code: 1 }],
    ['ssh.getCwd', (a) => a.ssh.getCwd('s'), null],
    ['ssh.disposeShell', (a) => a.ssh.disposeShell('s'), true],
    ['sftp.connect', (a) => a.sftp.connect({ sessionId: 's' }), { ok: true }],
    ['sftp.delete', (a) => a.sftp.delete('s', '/d', true), { ok: true }],
    ['sftp.disconnect', (a) => a.sftp.disconnect('s'), undefined],
    ['sftp.list', (a) => a.sftp.list('s', '/'), { files: [{ name: 'browser-mock.txt', type: '-', size: 0 }] }],
    ['sftp.readFile', (a) => a.sftp.readFile('s', '/f'), { content: '// Browser mock file\n' }],
    ['sftp.readFileBase64', (a) => a.sftp.readFileBase64('s', '/f'), { base64: '', size: 0 }],
    ['plugins.list', (a) => a.plugins.list(), []],
    ['plugins.install', (a) => a.plugins.install('/p'), { success: false, error: 'not available in browser' }],
    ['plugins.installFromBuffer', (a) => a.plugins.installFromBuffer(new Uint8Array(1)), { success: false, error: 'not available in browser' }],
    ['plugins.uninstall', (a) => a.plugins.uninstall('p'), { success: false, error: 'not available in browser' }],
    ['plugins.toggle', (a) => a.plugins.toggle('p', true), { success: true }],
    ['plugins.readCode', (a) => a.plugins.readCode('p'), null],
    ['plugins.getFilePath', (a) => a.plugins.getFilePath(new File([], 'p')), ''],
    ['plugins.execViaSftp', (a) => a.plugins.execViaSftp({ sftpSessionId: 's', command: 'id' }), { error: 'not available in browser' }],
    ['util.homeDir', (a) => a.util.homeDir(), '/tmp'],
    ['util.localUsername', (a) => a.util.localUsername(), 'devuser'],
    ['util.sshKeys', (a) => a.util.sshKeys(), []],
    ['util.readAgentsFile', (a) => a.util.readAgentsFile('/'), null],
    ['util.getLinterErrors', (a) => a.util.getLinterErrors('/f'), { errors: '(browser mock: no linter)' }],
    ['util.fetchUrl', (a) => a.util.fetchUrl({ url: 'https://x' }), { error: 'fetchUrl is only available in the Vantrel desktop app' }],
    ['util.mcpCall', (a) => a.util.mcpCall({ url: 'http://127.0.0.1:9/mcp', method: 'tools/list' }), { error: 'mcpCall is only available in the Vantrel desktop app' }],
    ['util.getAppVersion', (a) => a.util.getAppVersion(), '1.0.0-mock'],
    ['util.getLogPath', (a) => a.util.getLogPath(), null],
    ['util.getLogs', (a) => a.util.getLogs(), ['[mock] No logs in browser mode']],
    ['account.status', (a) => a.account.status(), { loggedIn: false, email: null, username: null, apiBaseUrl: 'http://127.0.0.1:8787' }],
    ['account.setApiBaseUrl', (a) => a.account.setApiBaseUrl('https://acc'), { ok: true, apiBaseUrl: 'https://acc' }],
    ['account.changePassword', (a) => a.account.changePassword('a', 'b', {}), { error: 'Accounts are not available in browser preview' }],
    ['account.wsUrl', (a) => a.account.wsUrl(), null],
    ['account.pull', (a) => a.account.pull(), { ok: true, preferences: {}, empty: true }],
    ['account.push', (a) => a.account.push({}), { ok: true, version: 1 }],
    ['account.verifyEmail', (a) => a.account.verifyEmail('1'), { ok: true }],
    ['account.resendVerification', (a) => a.account.resendVerification(), { ok: true }],
    ['aiKeys.get', (a) => a.aiKeys.get('openai'), null],
    ['ai.fetchStream', (a) => a.ai.fetchStream(aiRequest), { ok: true }],
    ['ai.fetch', (a) => a.ai.fetch(aiRequest), { data: {} }],
    ['aiRuntime.abortTurn', (a) => a.aiRuntime.abortTurn('t'), true],
    ['aiRuntime.getSnapshot', (a) => a.aiRuntime.getSnapshot('c1'), { conversation: null, turns: [] }],
    ['aiRuntime.getDiagnostics', (a) => a.aiRuntime.getDiagnostics('c1'), []],
  ];

  it.each(fixedAnswers)('%s answers its fixed text', async (_member, call, expected) => {
    await expect(Promise.resolve(call(api))).resolves.toStrictEqual(expected);
  });

  it('has no provider addresses: they are configuration of the desktop build', async () => {
    await expect(api.ai.providerConfig()).rejects.toThrow('provider addresses are only available in the Vantrel desktop app');
  });

  it('delivers the one shell notice after the reply promise exists', async () => {
    const chunks: string[] = [];
    api.ssh.onData('s1', (chunk) => void chunks.push(chunk));
    const reply = api.ssh.shell({ sessionId: 's1' });
    expect(chunks).toEqual([]);
    await expect(reply).resolves.toEqual({ ok: true });
    await flushPromises();
    expect(chunks).toEqual([
      '\r\n\x1b[33m[Browser mock]\x1b[0m No real SSH in the browser. Live sessions run in the Vantrel desktop app.\r\n\r\n',
    ]);
  });

  it('reports a disconnect to every session-closed listener, also for an unknown session', async () => {
    const first = vi.fn();
    const second = vi.fn();
    api.ssh.onClosed(first);
    const remove = api.ssh.onClosed(second);
    await api.ssh.disconnect('never-connected');
    remove();
    await api.ssh.disconnect('s2');
    expect(first.mock.calls).toEqual([['never-connected'], ['s2']]);
    expect(second.mock.calls).toEqual([['never-connected']]);
  });

  it('signs in and out of the preview account', async () => {
    await expect(api.account.status()).resolves.toMatchObject({ loggedIn: false, email: null, username: null });
    await api.account.register('e@x.io', 'pw', 'eve');
    await expect(api.account.status()).resolves.toMatchObject({ loggedIn: true, email: 'e@x.io', username: 'eve' });
    await api.account.logout();
    await expect(api.account.status()).resolves.toMatchObject({ loggedIn: false });
    await api.account.login('e@x.io', 'pw');
    await expect(api.account.status()).resolves.toMatchObject({ loggedIn: true, username: null });
    expect(JSON.stringify(localStorage)).not.toContain('pw');
  });

  it('feeds update listeners from the development trigger', () => {
    expect(window.__VANTREL_UPDATE_HANDLERS__).toBeUndefined();
    const listener = vi.fn();
    const remove = api.app.onUpdateStatus(listener);
    window.__VANTREL_TRIGGER_UPDATE__?.('available', '1.0.2', 45);
    remove();
    window.__VANTREL_TRIGGER_UPDATE__?.('ready', '1.0.2');
    expect(listener.mock.calls).toEqual([['available']]);
  });

  it('announces installUpdate in an in-app dialog, never the web view alert', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    api.app.installUpdate();
    const dialog = document.querySelector('[role="dialog"]');
    expect(dialog?.textContent).toContain('restart');
    expect(alert).not.toHaveBeenCalled();
    (dialog?.querySelector('button') as HTMLButtonElement).click();
    expect(document.querySelector('[role="dialog"]')).toBeNull();
  });

  it.each(['javascript:alert(1)', 'file:///etc/passwd'])('does not open %s in a new window', async (url) => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    await expect(api.util.openExternal(url)).rejects.toMatch(/only http, https, mailto and tel/);
    await api.util.openExternal('https://example.com');
    expect(open.mock.calls).toEqual([['https://example.com/', '_blank']]);
  });

  describe('under the GUI host', () => {
    let fake: ReturnType<typeof installFakeGuiHostIpc>;
    beforeEach(() => {
      fake = installFakeGuiHostIpc();
    });
    afterEach(() => fake.uninstall());

    it('marks itself as the preview surface all the same', () => {
      expect(install()).toBeDefined();
      expect(window.__VANTREL_BROWSER_MOCK__).toBe(true);
    });

    it('never keeps a secret in page storage', async () => {
      const setItem = vi.spyOn(Storage.prototype, 'setItem');
      await expect(api.creds.set('h1', { password: 'hunter2' })).rejects.toBe(SECRETS_REFUSED);
      await expect(api.aiKeys.set('openai', 'sk-live')).rejects.toBe(SECRETS_REFUSED);
      localStorage.setItem(PREVIEW_CRED_PREFIX + 'h2', '{"password":"old"}');
      localStorage.setItem(PREVIEW_AIKEY_PREFIX + 'openai', 'sk-old');
      await expect(api.creds.get('h2')).resolves.toEqual({});
      await expect(api.aiKeys.get('openai')).resolves.toBeNull();
      expect(setItem.mock.calls.map(([key]) => key)).toEqual([PREVIEW_CRED_PREFIX + 'h2', PREVIEW_AIKEY_PREFIX + 'openai']);
    });
  });
});
