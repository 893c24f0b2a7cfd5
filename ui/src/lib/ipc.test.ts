import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, installFakeGuiHostIpc } from '../test/fakeGuiHostIpc';
import { Channel, invoke, isGuiHost, listen } from './ipc';

describe('page-side IPC client', () => {
  afterEach(() => delete window.__VANTREL_IPC__);

  it('rejects with a text outside the GUI host', async () => {
    expect(isGuiHost()).toBe(false);
    await expect(invoke('ping')).rejects.toBe('The native shell is not available');
  });

  it('puts a channel reference where a Channel stands in the arguments, and closes it', async () => {
    const fake = installFakeGuiHostIpc();
    const received = vi.fn();
    const channel = new Channel<string>(received);
    await invoke('ssh_shell', { args: { sessionId: 's' }, onData: channel });
    expect(fake.calls).toEqual([{ command: 'ssh_shell', args: { args: { sessionId: 's' }, onData: channel.ref } }]);
    fake.send(channel.ref, 'chunk');
    expect(received).toHaveBeenCalledWith('chunk');
    channel.close();
    expect(fake.channels.has(channel.ref.__channel__)).toBe(false);
  });

  it('subscribes to events until the resolved function is called', async () => {
    const fake = installFakeGuiHostIpc();
    const handler = vi.fn();
    const unlisten = await listen('ssh:shellClosed', handler);
    fake.emit('ssh:shellClosed', 's1');
    unlisten();
    fake.emit('ssh:shellClosed', 's2');
    await flushPromises();
    expect(handler.mock.calls).toEqual([['s1']]);
  });
});
