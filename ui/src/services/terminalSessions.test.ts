import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBrowserApiMock } from '../browserApiMock';
import type { ShellDataCallback } from '../types/api';
import {
  appendReplayBuffer,
  followShellOutput,
  getSessionCwd,
  onSessionOutput,
  readSessionScreen,
  registerLocalWriter,
  registerScreenReader,
  SESSION_REPLAY_LIMIT,
  sessionReplay,
  stopFollowingShellOutput,
  writeLocalTerminalTranscript,
} from './terminalSessions';

let nextId = 0;
const freshSession = () => `session-${nextId++}`;

describe('appendReplayBuffer', () => {
  it('keeps the last 200000 characters', () => {
    const id = freshSession();
    appendReplayBuffer(id, 'x'.repeat(SESSION_REPLAY_LIMIT - 10));
    appendReplayBuffer(id, 'abcdefghij0123456789');
    const kept = sessionReplay(id)!;
    expect(kept.length).toBe(SESSION_REPLAY_LIMIT);
    expect(kept.endsWith('abcdefghij0123456789')).toBe(true);
  });

  it.each([
    ['a colour sequence', '\x1b[38;5;196m', 'red'],
    ['a title sequence', '\x1b]0;a long window title\x07', 'after'],
    ['a string terminated by ESC \\', '\x1bPsome device control\x1b\\', 'after'],
  ])('never starts the kept text inside %s', (_case, sequence, tail) => {
    const id = freshSession();
    // Ten characters, then the sequence: the plain cut would fall three characters into it.
    const filler = 'z'.repeat(SESSION_REPLAY_LIMIT + 3 - sequence.length - tail.length);
    appendReplayBuffer(id, 'h'.repeat(10) + sequence);
    appendReplayBuffer(id, tail + filler);
    expect(sessionReplay(id)).toBe(tail + filler);
  });

  it('never starts the kept text in the second half of a surrogate pair', () => {
    const id = freshSession();
    appendReplayBuffer(id, 'a😀');
    appendReplayBuffer(id, 'b'.repeat(SESSION_REPLAY_LIMIT - 1));
    expect(sessionReplay(id)).toBe('b'.repeat(SESSION_REPLAY_LIMIT - 1));
  });
});

describe('getSessionCwd', () => {
  it.each([
    ['the last prompt', 'ls\r\nuser@web:/var/www# ', '/var/www'],
    ['a home-relative last prompt', 'user@web:/etc$ cd\r\nuser@web:~/src$ ', null],
    ['a relative last prompt', 'user@web:/srv$ cd x\r\nuser@web:src$ ', '/srv'],
    ['output without a prompt', 'hello\r\nworld\r\n', null],
    ['a coloured prompt', '\x1b[01;32muser@web\x1b[00m:\x1b[01;34m/opt/app\x1b[00m$ ', '/opt/app'],
  ])('reads %s', (_case, output, expected) => {
    const id = freshSession();
    appendReplayBuffer(id, output);
    expect(getSessionCwd(id)).toBe(expected);
  });

  it('knows nothing of a session without output', () => {
    expect(getSessionCwd('never-seen')).toBeNull();
  });
});

// The bridge as the page's IPC client drives it: one callback per session, whose returned
// promise the channel waits for before it delivers the next push.
function fakeBridge() {
  const bridge: { deliver: ShellDataCallback | null; subscriptions: number } = { deliver: null, subscriptions: 0 };
  window.api.ssh.onData = (_id, callback) => {
    bridge.deliver = callback;
    bridge.subscriptions += 1;
    return () => (bridge.deliver = null);
  };
  return bridge;
}

function gate() {
  let open!: () => void;
  const promise = new Promise<void>((resolve) => (open = resolve));
  return { promise, open };
}

async function settled(promise: unknown): Promise<boolean> {
  let done = false;
  void Promise.resolve(promise).then(() => (done = true));
  for (let i = 0; i < 5; i += 1) await Promise.resolve();
  return done;
}

describe('session output with many listeners', () => {
  let bridge: ReturnType<typeof fakeBridge>;
  beforeEach(() => {
    installBrowserApiMock();
    bridge = fakeBridge();
  });
  afterEach(() => vi.restoreAllMocks());

  it('subscribes to the bridge once however often it is followed, and gives every listener every chunk', () => {
    const id = freshSession();
    followShellOutput(id);
    followShellOutput(id);
    const seen: Record<string, string[]> = { view: [], assistant: [], tap: [] };
    for (const name of Object.keys(seen)) onSessionOutput(id, (chunk) => void seen[name].push(chunk));
    expect(bridge.deliver!('one ')).toBeUndefined();
    bridge.deliver!('two');
    expect(bridge.subscriptions).toBe(1);
    expect(seen).toEqual({ view: ['one ', 'two'], assistant: ['one ', 'two'], tap: ['one ', 'two'] });
  });

  it.each([
    ['one slow listener', [true, false]],
    ['two slow listeners', [true, true]],
  ])('holds the channel until %s has taken the chunk', async (_case, slow) => {
    const id = freshSession();
    followShellOutput(id);
    const gates = slow.map((isSlow) => (isSlow ? gate() : null));
    gates.forEach((g) => onSessionOutput(id, () => g?.promise));
    const held = bridge.deliver!('flood');
    expect(await settled(held)).toBe(false);
    gates[0]!.open();
    expect(await settled(held)).toBe(!gates[1]);
    gates[1]?.open();
    expect(await settled(held)).toBe(true);
  });

  it('lets a listener that throws or rejects neither stop the others nor hold the channel', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const id = freshSession();
    followShellOutput(id);
    const seen: string[] = [];
    onSessionOutput(id, () => {
      throw new Error('listener bug');
    });
    onSessionOutput(id, () => Promise.reject(new Error('async bug')));
    onSessionOutput(id, (chunk) => void seen.push(chunk));
    expect(await settled(bridge.deliver!('x'))).toBe(true);
    expect(seen).toEqual(['x']);
  });

  it.each([
    ['with replay', true, ['early output', ' late']],
    ['without replay', false, [' late']],
  ])('gives a late listener %s the kept output, then the live output, once each', (_case, replay, expected) => {
    const id = freshSession();
    followShellOutput(id);
    bridge.deliver!('early output');
    const seen: string[] = [];
    onSessionOutput(id, (chunk) => void seen.push(chunk), { replay });
    bridge.deliver!(' late');
    expect(seen).toEqual(expected);
  });

  it('keeps output in the replay while nobody listens, and stops taking it once the shell is let go', () => {
    const id = freshSession();
    followShellOutput(id);
    bridge.deliver!('before ');
    const seen: string[] = [];
    const detach = onSessionOutput(id, (chunk) => void seen.push(chunk));
    bridge.deliver!('during ');
    detach();
    bridge.deliver!('after');
    stopFollowingShellOutput(id);
    expect(bridge.deliver).toBeNull();
    expect(sessionReplay(id)).toBe('before during after');
    expect(seen).toEqual(['during ']);
    followShellOutput(id);
    expect(bridge.subscriptions).toBe(2);
  });

  it('a listener that leaves during a delivery still gets that chunk; one that joins gets the next', () => {
    const id = freshSession();
    followShellOutput(id);
    const seen: string[] = [];
    let detachSecond = () => {};
    let joined = false;
    onSessionOutput(id, () => {
      if (joined) return;
      joined = true;
      detachSecond();
      onSessionOutput(id, (later) => void seen.push(`joined:${later}`));
    });
    detachSecond = onSessionOutput(id, (chunk) => void seen.push(`second:${chunk}`));
    bridge.deliver!('a');
    bridge.deliver!('b');
    expect(seen).toEqual(['second:a', 'joined:b']);
  });
});

describe('the panel showing a session', () => {
  const written: string[] = [];
  it.each([
    ['screen reader', (id: string, name: string) => registerScreenReader(id, () => name), (id: string) => readSessionScreen(id)],
    [
      'local writer',
      (id: string, name: string) => registerLocalWriter(id, (text) => void written.push(name + text)),
      (id: string) => {
        written.length = 0;
        writeLocalTerminalTranscript(id, '');
        return written[0] ?? null;
      },
    ],
  ])('a %s removed by an earlier panel leaves the newer one in place', (_case, register, read) => {
    const id = freshSession();
    expect(read(id)).toBeNull();
    const older = register(id, 'older');
    expect(read(id)).toBe('older');
    const newer = register(id, 'newer');
    older();
    expect(read(id)).toBe('newer');
    newer();
    expect(read(id)).toBeNull();
  });

  it('drops a local transcript for a session no panel shows', () => {
    const id = freshSession();
    writeLocalTerminalTranscript(id, 'echo hi');
    expect(sessionReplay(id)).toBeNull();
  });
});
