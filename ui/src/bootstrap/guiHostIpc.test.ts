import { describe, expect, it, vi } from 'vitest';
import { createGuiHostIpc, LONG_TEXT, payloadMessage, type PostMessage } from './guiHostIpc';

const TOKEN = 'f'.repeat(64);

function recordingPost(reply: (command: string) => Promise<unknown> = async () => null) {
  const sent: Parameters<PostMessage>[0][] = [];
  const post: PostMessage = (message) => {
    sent.push(message);
    return reply(message[1]);
  };
  return { post, sent };
}

describe('the injected IPC object', () => {
  it('sends [token, command, payload JSON] and keeps the token out of its own properties', async () => {
    const { post, sent } = recordingPost();
    const ipc = createGuiHostIpc(post, TOKEN);
    await ipc.invoke('ping');
    await ipc.invoke('hosts_save', { hosts: [] });
    expect(sent).toEqual([
      [TOKEN, 'ping', '{}'],
      [TOKEN, 'hosts_save', '{"hosts":[]}'],
    ]);
    expect(Object.isFrozen(ipc)).toBe(true);
    const visible = Object.getOwnPropertyNames(ipc).map((name) => String((ipc as unknown as Record<string, unknown>)[name]));
    expect(visible.join('\n')).not.toContain(TOKEN);
  });

  it('sends long texts beside the JSON, which names each by its place', async () => {
    const long = 'A'.repeat(LONG_TEXT);
    const other = `${'b'.repeat(LONG_TEXT)}\0`;
    const short = 'A'.repeat(LONG_TEXT - 1);
    // A lone surrogate would not survive the shell's conversion to UTF-8: it stays escaped.
    const lone = `${'c'.repeat(LONG_TEXT)}\ud800`;
    const cases: Array<[string, object, ReturnType<typeof payloadMessage>]> = [
      ['short texts stay', { args: { base64: short } }, [JSON.stringify({ args: { base64: short } })]],
      ['a long text goes beside', { args: { sessionId: 's', base64: long } }, ['{"args":{"sessionId":"s","base64":{"__text__":0}}}', long]],
      ['in order, in arrays too', { a: [long, 1], b: other }, ['{"a":[{"__text__":0},1],"b":{"__text__":1}}', long, other]],
      ['a lone surrogate stays', { content: lone }, [JSON.stringify({ content: lone })]],
    ];
    for (const [name, args, message] of cases) expect(payloadMessage(args), name).toEqual(message);

    const { post, sent } = recordingPost();
    await createGuiHostIpc(post, TOKEN).invoke('sftp_write_file_base64', { args: { base64: long } });
    expect(sent).toEqual([[TOKEN, 'sftp_write_file_base64', '{"args":{"base64":{"__text__":0}}}', long]]);
  });

  it('rejects with the text of a failure', async () => {
    const { post } = recordingPost(async (command) => {
      throw command === 'boom' ? new Error('Command boom not found') : 'plain text';
    });
    const ipc = createGuiHostIpc(post, TOKEN);
    await expect(ipc.invoke('boom')).rejects.toBe('Command boom not found');
    await expect(ipc.invoke('other')).rejects.toBe('plain text');
  });

  it('delivers a batch in order, to the end even when one message throws, and holds the next batch for promises', async () => {
    const ipc = createGuiHostIpc(recordingPost().post, TOKEN);
    const seen: unknown[] = [];
    let release = () => {};
    const ref = ipc.channel((message) => {
      seen.push(message);
      if (message === 'bad') throw new Error('handler fault');
      if (message === 'slow') return new Promise<void>((resolve) => (release = resolve));
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(ipc.__deliver(ref.__channel__, { 0: 'a', 1: 'bad', 2: 'c' }, 0)).toBe(true);
    expect(ipc.__deliver(ref.__channel__, ['{"n":1}'], 1)).toBe(true);
    const held = ipc.__deliver(ref.__channel__, ['slow'], 0);
    let done = false;
    void Promise.resolve(held).then(() => (done = true));
    await Promise.resolve();
    expect(done).toBe(false);
    release();
    await held;
    expect(seen).toEqual(['a', 'bad', 'c', { n: 1 }, 'slow']);
    ipc.closeChannel(ref);
    expect(ipc.__deliver(ref.__channel__, ['late'], 0)).toBe(true);
    expect(seen).toHaveLength(5);
  });

  it('subscribes once per event name and unsubscribes when the last handler leaves', async () => {
    const { post, sent } = recordingPost();
    const ipc = createGuiHostIpc(post, TOKEN);
    const first = vi.fn();
    const second = vi.fn();
    const stopFirst = await ipc.listen('shortcut', first);
    const stopSecond = await ipc.listen('shortcut', second);
    ipc.__event({ 0: 'shortcut', 1: 'other' }, { 0: '"close-tab"', 1: '1' });
    stopFirst();
    ipc.__event(['shortcut'], ['"again"']);
    stopSecond();
    await Promise.resolve();
    expect(first.mock.calls).toEqual([['close-tab']]);
    expect(second.mock.calls).toEqual([['close-tab'], ['again']]);
    expect(sent.map(([, command, payload]) => `${command} ${payload}`)).toEqual([
      'plugin:event|listen {"event":"shortcut"}',
      'plugin:event|listen {"event":"shortcut"}',
      'plugin:event|unlisten {"event":"shortcut"}',
    ]);
  });

  it('pulls a pulled channel one batch at a time, asks again only once the handler took the last, and stops at its end', async () => {
    type Taken = { texts: string[] | Record<string, string>; json: number } | null;
    const answers: Array<(batch: Taken) => void> = [];
    const { post, sent } = recordingPost(
      (command) => (command === 'plugin:channel|take' ? new Promise<Taken>((resolve) => answers.push(resolve)) : Promise.resolve(null)),
    );
    const ipc = createGuiHostIpc(post, TOKEN);
    const seen: unknown[] = [];
    let release = () => {};
    const ref = ipc.channel(
      (message) => {
        seen.push(message);
        if (message === 'slow') return new Promise<void>((resolve) => (release = resolve));
      },
      { pulled: true },
    );
    const takes = () => sent.filter(([, command]) => command === 'plugin:channel|take').map(([, , payload]) => payload);
    const settle = async () => {
      for (let i = 0; i < 5; i++) await Promise.resolve();
    };
    // Asked at once, before the channel goes anywhere.
    expect(takes()).toEqual([`{"id":${ref.__channel__}}`]);
    answers.shift()!({ texts: ['a', 'slow'], json: 0 });
    await settle();
    expect(seen).toEqual(['a', 'slow']);
    expect(takes()).toHaveLength(1);
    release();
    await settle();
    expect(takes()).toHaveLength(2);
    answers.shift()!({ texts: { 0: '{"n":1}' }, json: 1 });
    await settle();
    expect(seen).toEqual(['a', 'slow', { n: 1 }]);
    // Closed on the page: still pulled, what comes is dropped.
    ipc.closeChannel(ref);
    answers.shift()!({ texts: ['late'], json: 0 });
    await settle();
    expect(seen).toHaveLength(3);
    expect(takes()).toHaveLength(4);
    answers.shift()!(null);
    await settle();
    expect(takes()).toHaveLength(4);
  });

  it('pushes to a channel that is not pulled and never asks for it', async () => {
    const { post, sent } = recordingPost();
    const ipc = createGuiHostIpc(post, TOKEN);
    const seen: unknown[] = [];
    const ref = ipc.channel((message) => void seen.push(message));
    expect(ipc.__deliver(ref.__channel__, ['pushed'], 0)).toBe(true);
    await Promise.resolve();
    expect(seen).toEqual(['pushed']);
    expect(sent).toEqual([]);
  });
});
