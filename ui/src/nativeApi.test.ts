import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from './browserApiMock';
import { patchNativeApi } from './nativeApi';
import { bridgeCalls } from './test/bridgeCalls';
import { flushPromises, installFakeGuiHostIpc } from './test/fakeGuiHostIpc';
import type { UpdateStatusListener, VantrelApi } from './types/api';
import type { FeatureModules } from './types/featureModules';

// What the app hands the bridge: the update service; no assistant runtime.
const modules: Pick<FeatureModules, 'updater' | 'installAiRuntime'> = { updater: () => import('./services/updater'), installAiRuntime: null };

type Fake = ReturnType<typeof installFakeGuiHostIpc>;

function freshApi(): VantrelApi {
  delete (window as Partial<Window>).api;
  installBrowserApiMock();
  return window.api;
}

describe('patchNativeApi outside the GUI host', () => {
  it('changes nothing and the preview surface keeps answering', async () => {
    localStorage.setItem('vantrel-v2-dev-hosts', JSON.stringify([{ id: 'h1' }]));
    const api = freshApi();
    const hosts = api.hosts;
    expect(patchNativeApi(modules)).toBe(false);
    expect(window.api.hosts).toBe(hosts);
    await expect(window.api.hosts.load()).resolves.toEqual([{ id: 'h1' }]);
  });
});

describe('native bridge', () => {
  let fake: Fake;
  let api: VantrelApi;

  beforeEach(() => {
    localStorage.clear();
    fake = installFakeGuiHostIpc((command) => (command === 'creds_get' ? null : { ok: true }));
    api = freshApi();
    expect(patchNativeApi(modules)).toBe(true);
  });

  afterEach(() => fake.uninstall());

  it.each(bridgeCalls)('$member sends $command', async ({ call, sent }) => {
    await call(api);
    await flushPromises();
    expect(fake.calls).toEqual(sent);
  });

  it('passes replies and rejections through unchanged', async () => {
    fake.uninstall();
    fake = installFakeGuiHostIpc((command) => {
      if (command === 'account_status') throw 'Command account_status not found';
      return { error: 'SFTP not connected' };
    });
    await expect(api.account.status()).rejects.toBe('Command account_status not found');
    await expect(api.sftp.list('s', '/')).resolves.toEqual({ error: 'SFTP not connected' });
  });

  it('keeps the preview members it has no backend for', () => {
    const preview = freshApi();
    const { readAgentsFile } = preview.util;
    const { installUpdate, onWindowResized } = preview.app;
    const { ai, clipboard, terminal } = preview;
    patchNativeApi(modules);
    expect(window.api.util.readAgentsFile).toBe(readAgentsFile);
    expect(window.api.app.installUpdate).toBe(installUpdate);
    expect(window.api.app.onWindowResized).toBe(onWindowResized);
    expect(window.api).toMatchObject({ ai, clipboard, terminal });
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
    modules.updater = null;
    modules.installAiRuntime = null;
  });

  it('hands update checks and status listeners to the update service', async () => {
    const fake = installFakeGuiHostIpc();
    const listeners = new Set<UpdateStatusListener>();
    const checkForUpdates = vi.fn(async () => undefined);
    modules.updater = async () => ({
      checkForUpdates,
      scheduleUpdateChecks: async () => () => undefined,
      onUpdateStatus: (listener) => {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
    });
    freshApi();
    patchNativeApi(modules);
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
    const fake = installFakeGuiHostIpc();
    const runtime = { ...freshApi().aiRuntime };
    modules.installAiRuntime = (api) => {
      api.aiRuntime = runtime;
    };
    patchNativeApi(modules);
    expect(window.api.aiRuntime).toBe(runtime);
    fake.uninstall();
  });
});
