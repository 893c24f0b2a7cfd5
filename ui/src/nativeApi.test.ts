import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { featureModules } from './app/featureModules';
import { installBrowserApiMock } from './browserApiMock';
import { patchNativeApi } from './nativeApi';
import { flushPromises, installFakeShellIpc } from './test/fakeShellIpc';
import type { UpdateStatusListener, VantrelApi } from './types/api';

type Fake = ReturnType<typeof installFakeShellIpc>;

function freshApi(): VantrelApi {
  delete (window as Partial<Window>).api;
  installBrowserApiMock();
  return window.api;
}

describe('patchNativeApi outside the native shell', () => {
  it('changes nothing and the preview surface keeps answering', async () => {
    localStorage.setItem('vantrel-v2-dev-hosts', JSON.stringify([{ id: 'h1' }]));
    const api = freshApi();
    const hosts = api.hosts;
    expect(patchNativeApi()).toBe(false);
    expect(window.api.hosts).toBe(hosts);
    await expect(window.api.hosts.load()).resolves.toEqual([{ id: 'h1' }]);
  });
});

describe('native bridge', () => {
  let fake: Fake;
  let api: VantrelApi;

  beforeEach(() => {
    localStorage.clear();
    fake = installFakeShellIpc((command) => (command === 'creds_get' ? null : { ok: true }));
    api = freshApi();
    expect(patchNativeApi()).toBe(true);
  });

  afterEach(() => fake.uninstall());

  const bytes = new Uint8Array([104, 105, 33]);

  // What each member sends: command name and argument object exactly.
  const shapes: [string, (a: VantrelApi) => unknown, string, Record<string, unknown>][] = [
    ['hosts.load', (a) => a.hosts.load(), 'hosts_load', {}],
    ['hosts.save', (a) => a.hosts.save([]), 'hosts_save', { hosts: [] }],
    ['creds.get', (a) => a.creds.get('h1'), 'creds_get', { id: 'h1' }],
    ['creds.set', (a) => a.creds.set('h1', { password: 'pw' }), 'creds_set', { id: 'h1', cred: { password: 'pw' } }],
    ['window.minimize', (a) => a.window.minimize(), 'plugin:window|minimize', {}],
    ['window.toggleMaximize', (a) => a.window.toggleMaximize(), 'plugin:window|toggle_maximize', {}],
    ['window.close', (a) => a.window.close(), 'plugin:window|close', {}],
    ['ssh.connect', (a) => a.ssh.connect({ sessionId: 's', host: 'h' }), 'ssh_connect', { args: { sessionId: 's', host: 'h' } }],
    ['ssh.disconnect', (a) => a.ssh.disconnect('s'), 'ssh_disconnect', { sessionId: 's' }],
    ['ssh.exec', (a) => a.ssh.exec({ sessionId: 's', command: 'ls' }), 'ssh_exec', { args: { sessionId: 's', command: 'ls' } }],
    ['ssh.execTool', (a) => a.ssh.execTool({ sessionId: 's', command: 'id', timeoutMs: 5 }), 'ssh_exec_tool', { args: { sessionId: 's', command: 'id', timeoutMs: 5 } }],
    ['ssh.sendInput', (a) => a.ssh.sendInput('s', 'ls\r'), 'ssh_input', { args: { sessionId: 's', data: 'ls\r' } }],
    ['ssh.resize', (a) => a.ssh.resize('s', 80, 24, 640, 480), 'ssh_resize', { args: { sessionId: 's', cols: 80, rows: 24, width: 640, height: 480 } }],
    ['ssh.resize without pixels', (a) => a.ssh.resize('s', 80, 24), 'ssh_resize', { args: { sessionId: 's', cols: 80, rows: 24 } }],
    ['ssh.getCwd', (a) => a.ssh.getCwd('s'), 'ssh_get_cwd', { sessionId: 's' }],
    ['ssh.disposeShell', (a) => a.ssh.disposeShell('s'), 'ssh_dispose_shell', { sessionId: 's' }],
    ['sftp.connect', (a) => a.sftp.connect({ sessionId: 's', authType: 'local' }), 'sftp_connect', { args: { sessionId: 's', authType: 'local' } }],
    ['sftp.disconnect', (a) => a.sftp.disconnect('s'), 'sftp_disconnect', { sessionId: 's' }],
    ['sftp.attachToSsh', (a) => a.sftp.attachToSsh('s'), 'sftp_attach', { sessionId: 's' }],
    ['sftp.detachFromSsh', (a) => a.sftp.detachFromSsh('s'), 'sftp_detach', { sessionId: 's' }],
    ['sftp.list', (a) => a.sftp.list('s', '/etc'), 'sftp_list', { args: { sessionId: 's', remotePath: '/etc' } }],
    ['sftp.upload', (a) => a.sftp.upload('s', '/l', '/r', 't1'), 'sftp_upload', { args: { sessionId: 's', localPath: '/l', remotePath: '/r', transferId: 't1' } }],
    ['sftp.download', (a) => a.sftp.download('s', '/r', '/l', 't2'), 'sftp_download', { args: { sessionId: 's', remotePath: '/r', localPath: '/l', transferId: 't2' } }],
    ['sftp.readFile', (a) => a.sftp.readFile('s', '/f'), 'sftp_read_file', { args: { sessionId: 's', remotePath: '/f' } }],
    ['sftp.readFileBase64', (a) => a.sftp.readFileBase64('s', '/f'), 'sftp_read_file_base64', { args: { sessionId: 's', remotePath: '/f' } }],
    ['sftp.writeFileBase64', (a) => a.sftp.writeFileBase64('s', '/f', 'aGk='), 'sftp_write_file_base64', { args: { sessionId: 's', remotePath: '/f', base64: 'aGk=' } }],
    ['sftp.mkdir', (a) => a.sftp.mkdir('s', '/d'), 'sftp_mkdir', { args: { sessionId: 's', remotePath: '/d' } }],
    ['sftp.createFile', (a) => a.sftp.createFile('s', '/f'), 'sftp_create_file', { args: { sessionId: 's', remotePath: '/f' } }],
    ['sftp.move', (a) => a.sftp.move('s', '/a', '/b'), 'sftp_move', { args: { sessionId: 's', sourcePath: '/a', destinationPath: '/b' } }],
    ['sftp.writeFile', (a) => a.sftp.writeFile('s', '/f', 'hi'), 'sftp_write_file', { args: { sessionId: 's', remotePath: '/f', content: 'hi' } }],
    ['sftp.delete', (a) => a.sftp.delete('s', '/d', true), 'sftp_delete', { args: { sessionId: 's', remotePath: '/d', isDir: true } }],
    ['account.status', (a) => a.account.status(), 'account_status', {}],
    ['account.setApiBaseUrl', (a) => a.account.setApiBaseUrl('https://acc'), 'account_set_api_base_url', { args: { url: 'https://acc' } }],
    ['account.register', (a) => a.account.register('e@x', 'pw', 'eve'), 'account_register', { args: { email: 'e@x', password: 'pw', username: 'eve' } }],
    ['account.login with a user name', (a) => a.account.login('eve', 'pw'), 'account_login', { args: { email: 'eve', password: 'pw' } }],
    ['account.logout', (a) => a.account.logout(), 'account_logout', {}],
    ['account.changePassword', (a) => a.account.changePassword('old', 'new', { k: 'v' }), 'account_change_password', { args: { currentPassword: 'old', newPassword: 'new', preferences: { k: 'v' } } }],
    ['account.deleteAccount', (a) => a.account.deleteAccount('pw'), 'account_delete_account', { args: { password: 'pw' } }],
    ['account.wsUrl', (a) => a.account.wsUrl(), 'account_ws_url', {}],
    ['account.pull', (a) => a.account.pull(), 'account_pull', {}],
    ['account.push', (a) => a.account.push({ k: 'v' }), 'account_push', { args: { preferences: { k: 'v' } } }],
    ['account.verifyEmail', (a) => a.account.verifyEmail('123456'), 'account_verify_email', { args: { code: '123456' } }],
    ['account.resendVerification', (a) => a.account.resendVerification(), 'account_resend_verification', {}],
    ['aiKeys.get', (a) => a.aiKeys.get('openai'), 'ai_keys_get', { provider: 'openai' }],
    ['aiKeys.set', (a) => a.aiKeys.set('openai', 'sk'), 'ai_keys_set', { provider: 'openai', key: 'sk' }],
    ['plugins.list', (a) => a.plugins.list(), 'plugins_list', {}],
    ['plugins.install', (a) => a.plugins.install('/p.vtplugin'), 'plugins_install', { filePath: '/p.vtplugin' }],
    ['plugins.installFromBuffer', (a) => a.plugins.installFromBuffer(bytes, 'p.vtplugin'), 'plugins_install_from_buffer', { args: { dataB64: 'aGkh', fileName: 'p.vtplugin' } }],
    ['plugins.installFromBuffer without a name', (a) => a.plugins.installFromBuffer(bytes.buffer), 'plugins_install_from_buffer', { args: { dataB64: 'aGkh' } }],
    ['plugins.uninstall', (a) => a.plugins.uninstall('p'), 'plugins_uninstall', { pluginId: 'p' }],
    ['plugins.toggle', (a) => a.plugins.toggle('p', false), 'plugins_toggle', { pluginId: 'p', enabled: false }],
    ['plugins.readCode', (a) => a.plugins.readCode('p'), 'plugins_read_code', { pluginId: 'p' }],
    ['plugins.execViaSftp', (a) => a.plugins.execViaSftp({ sftpSessionId: 's', command: 'uptime' }), 'plugins_exec_via_sftp', { args: { sftpSessionId: 's', command: 'uptime' } }],
    ['util.openExternal', (a) => a.util.openExternal('https://example.com/docs'), 'plugin:opener|open_url', { url: 'https://example.com/docs' }],
    ['util.homeDir', (a) => a.util.homeDir(), 'util_home_dir', {}],
    ['util.localUsername', (a) => a.util.localUsername(), 'util_local_username', {}],
    ['util.sshKeys', (a) => a.util.sshKeys(), 'util_ssh_keys', {}],
    ['util.getAppVersion', (a) => a.util.getAppVersion(), 'util_app_version', {}],
    ['_ping', (a) => a._ping?.(), 'ping', {}],
  ];

  it.each(shapes)('%s sends %s', async (_member, call, command, args) => {
    await call(api);
    await flushPromises();
    expect(fake.calls).toEqual([{ command, args }]);
  });

  it('passes replies and rejections through unchanged', async () => {
    fake.uninstall();
    fake = installFakeShellIpc((command) => {
      if (command === 'account_status') throw 'Command account_status not found';
      return { error: 'SFTP not connected' };
    });
    await expect(api.account.status()).rejects.toBe('Command account_status not found');
    await expect(api.sftp.list('s', '/')).resolves.toEqual({ error: 'SFTP not connected' });
  });

  it('keeps the preview members it has no backend for', () => {
    const preview = freshApi();
    const { readAgentsFile, getLogs } = preview.util;
    const { installUpdate, onWindowResized } = preview.app;
    const { ai, clipboard, terminal, log } = preview;
    patchNativeApi();
    expect(window.api.util.readAgentsFile).toBe(readAgentsFile);
    expect(window.api.util.getLogs).toBe(getLogs);
    expect(window.api.app.installUpdate).toBe(installUpdate);
    expect(window.api.app.onWindowResized).toBe(onWindowResized);
    expect(window.api).toMatchObject({ ai, clipboard, terminal, log });
    expect(window.api.plugins.getFilePath(new File([], 'x.vtplugin'))).toBe('');
  });

  it.each(['file:///etc/passwd', 'javascript:alert(1)', 'vantrel://localhost/index.html', 'not a url'])(
    'refuses to open %s without asking the shell',
    async (url) => {
      await expect(api.util.openExternal(url)).rejects.toMatch(/only http, https, mailto and tel/);
      expect(fake.calls).toEqual([]);
    },
  );

  it.each(['mailto:ops@example.com', 'tel:+15551234', 'http://127.0.0.1:8080/'])('opens %s', async (url) => {
    await api.util.openExternal(url);
    expect(fake.calls).toEqual([{ command: 'plugin:opener|open_url', args: { url } }]);
  });

  describe('shell output', () => {
    async function startShell(sessionId: string) {
      const reply = api.ssh.shell({ sessionId, cols: 80 });
      await reply;
      const call = fake.calls.find((c) => c.command === 'ssh_shell');
      const { args, onData } = call?.args as { args: unknown; onData: { __channel__: number } };
      expect(args).toEqual({ sessionId, cols: 80 });
      return onData;
    }

    it('delivers each chunk to the session subscribers in subscription order', async () => {
      const seen: string[] = [];
      api.ssh.onData('s1', (chunk) => void seen.push(`first:${chunk}`));
      api.ssh.listenData('s1', (chunk) => void seen.push(`second:${chunk}`));
      api.ssh.onData('s2', (chunk) => void seen.push(`other:${chunk}`));
      const channel = await startShell('s1');
      fake.send(channel, 'a');
      fake.send(channel, 'b');
      expect(seen).toEqual(['first:a', 'second:a', 'first:b', 'second:b']);
    });

    it('gives every subscriber the chunk when one throws or rejects, and keeps the channel going', async () => {
      const failures = vi.spyOn(console, 'error').mockImplementation(() => undefined);
      const seen: string[] = [];
      api.ssh.onData('s1', () => {
        throw new Error('broken terminal');
      });
      api.ssh.onData('s1', async () => {
        throw new Error('broken recorder');
      });
      api.ssh.onData('s1', (chunk) => void seen.push(chunk));
      const channel = await startShell('s1');
      await expect(Promise.resolve(fake.send(channel, 'a'))).resolves.toBeUndefined();
      await expect(Promise.resolve(fake.send(channel, 'b'))).resolves.toBeUndefined();
      expect(seen).toEqual(['a', 'b']);
      expect(failures).toHaveBeenCalledTimes(4);
    });

    it('drops output nobody subscribed to; a later subscriber gets only later chunks', async () => {
      const channel = await startShell('s1');
      fake.send(channel, 'lost');
      const seen: string[] = [];
      api.ssh.onData('s1', (chunk) => void seen.push(chunk));
      fake.send(channel, 'kept');
      expect(seen).toEqual(['kept']);
    });

    it('holds the channel until every subscriber has consumed the chunk', async () => {
      let consumed: () => void = () => undefined;
      api.ssh.onData('s1', () => new Promise<void>((resolve) => (consumed = resolve)));
      api.ssh.onData('s1', () => undefined);
      const channel = await startShell('s1');
      let settled = false;
      void Promise.resolve(fake.send(channel, 'x')).then(() => (settled = true));
      await flushPromises();
      expect(settled).toBe(false);
      consumed();
      await flushPromises();
      expect(settled).toBe(true);
    });

    it('a disposer from before removeListeners does not touch later subscribers', async () => {
      const seen: string[] = [];
      const disposeOld = api.ssh.onData('s1', () => void seen.push('old'));
      api.ssh.removeListeners('s1');
      const fresh = vi.fn();
      api.ssh.onData('s1', fresh);
      disposeOld();
      const channel = await startShell('s1');
      fake.send(channel, 'x');
      expect(seen).toEqual([]);
      expect(fresh).toHaveBeenCalledWith('x');
    });
  });

  it('onShellClosed answers only its own session, with no argument', async () => {
    const closed = vi.fn();
    api.ssh.onShellClosed('s1', closed);
    await flushPromises();
    fake.emit('ssh:shellClosed', 's2');
    fake.emit('ssh:shellClosed', 's1');
    expect(closed).toHaveBeenCalledTimes(1);
    expect(closed).toHaveBeenCalledWith();
  });

  it('a disposer called before the subscription is set up still ends it', async () => {
    const shortcut = vi.fn();
    const dispose = api.app.onShortcut(shortcut);
    dispose();
    await flushPromises();
    fake.emit('shortcut', 'close-tab');
    expect(shortcut).not.toHaveBeenCalled();
    expect(fake.listenerCount('shortcut')).toBe(0);
  });

  it('event members hand the payload alone to their callbacks', async () => {
    const progress = vi.fn();
    const shortcut = vi.fn();
    api.sftp.onProgress(progress);
    const dispose = api.app.onShortcut(shortcut);
    await flushPromises();
    const record = { sessionId: 's', transferId: 't', name: 'f', transferred: 1, total: 2, done: false };
    fake.emit('sftp:progress', record);
    fake.emit('shortcut', 'close-tab');
    dispose();
    fake.emit('shortcut', 'close-tab');
    expect(progress).toHaveBeenCalledWith(record);
    expect(shortcut).toHaveBeenCalledTimes(1);
    expect(shortcut).toHaveBeenCalledWith('close-tab');
  });

  it('encodes a package larger than one chunk as base64 of the whole', async () => {
    const big = new Uint8Array(100_000).map((_, i) => (i * 7919) % 256);
    await api.plugins.installFromBuffer(big, 'big.vtplugin');
    const { args } = fake.calls[0].args as { args: { dataB64: string } };
    expect(args.dataB64).toBe(btoa(Array.from(big, (byte) => String.fromCharCode(byte)).join('')));
  });
});

describe('feature modules behind the bridge', () => {
  afterEach(() => {
    featureModules.updater = null;
    featureModules.installAiRuntime = null;
  });

  it('hands update checks and status listeners to the update service', async () => {
    const fake = installFakeShellIpc();
    const listeners = new Set<UpdateStatusListener>();
    const checkForUpdates = vi.fn(async () => undefined);
    featureModules.updater = async () => ({
      checkForUpdates,
      onUpdateStatus: (listener) => {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
    });
    freshApi();
    patchNativeApi();
    window.api.app.checkForUpdates();
    const dispose = window.api.app.onUpdateStatus(vi.fn());
    await flushPromises();
    expect(checkForUpdates).toHaveBeenCalledTimes(1);
    expect(listeners.size).toBe(1);
    dispose();
    expect(listeners.size).toBe(0);
    fake.uninstall();
  });

  it('lets the assistant install its runtime on the patched api', () => {
    const fake = installFakeShellIpc();
    const runtime = { ...freshApi().aiRuntime };
    featureModules.installAiRuntime = (api) => {
      api.aiRuntime = runtime;
    };
    patchNativeApi();
    expect(window.api.aiRuntime).toBe(runtime);
    fake.uninstall();
  });
});
