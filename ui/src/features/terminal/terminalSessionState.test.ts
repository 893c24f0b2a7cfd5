import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBrowserApiMock } from '../../browserApiMock';
import type { ShellDataCallback } from '../../types/api';
import {
  appendReplayBuffer,
  attachShellOutputView,
  followShellOutput,
  getSessionCwd,
  hasControlCharacter,
  SESSION_REPLAY_LIMIT,
  sessionLocalWriters,
  sessionReplayBuffer,
  shellQuoteSingle,
  stopFollowingShellOutput,
  writeLocalTerminalTranscript,
} from './terminalSessionState';

let nextId = 0;
const freshSession = () => `session-${nextId++}`;

describe('appendReplayBuffer', () => {
  it('keeps the last 200000 characters', () => {
    const id = freshSession();
    appendReplayBuffer(id, 'x'.repeat(SESSION_REPLAY_LIMIT - 10));
    appendReplayBuffer(id, 'abcdefghij0123456789');
    const kept = sessionReplayBuffer.get(id)!;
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
    const kept = sessionReplayBuffer.get(id)!;
    expect(kept).toBe(tail + filler);
  });

  it('never starts the kept text in the second half of a surrogate pair', () => {
    const id = freshSession();
    appendReplayBuffer(id, 'a😀');
    appendReplayBuffer(id, 'b'.repeat(SESSION_REPLAY_LIMIT - 1));
    expect(sessionReplayBuffer.get(id)).toBe('b'.repeat(SESSION_REPLAY_LIMIT - 1));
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

describe('shellQuoteSingle and control characters', () => {
  it.each([
    ["it's", `'it'"'"'s'`],
    ['', "''"],
    ['/tmp/a b; rm -rf ~', "'/tmp/a b; rm -rf ~'"],
  ])('quotes %j as one shell word', (value, quoted) => {
    expect(shellQuoteSingle(value)).toBe(quoted);
  });

  it.each([
    ['/home/user', false],
    ['/tmp/x\ny', true],
    ['/tmp/\x1b[2J', true],
    ['/tmp/\u009b', true],
  ])('%j holds a control character: %s', (value, expected) => {
    expect(hasControlCharacter(value)).toBe(expected);
  });
});

describe('shell output without a panel', () => {
  let deliver: ShellDataCallback | null = null;
  beforeEach(() => {
    installBrowserApiMock();
    window.api.ssh.onData = (_id, callback) => {
      deliver = callback;
      return () => (deliver = null);
    };
  });
  afterEach(() => {
    deliver = null;
  });

  it('enters the replay buffer and reaches a view attached later only through the buffer', () => {
    const id = freshSession();
    followShellOutput(id);
    deliver!('before ');
    const seen: string[] = [];
    const detach = attachShellOutputView(id, (chunk) => void seen.push(chunk));
    deliver!('during ');
    detach();
    deliver!('after');
    expect(sessionReplayBuffer.get(id)).toBe('before during after');
    expect(seen).toEqual(['during ']);
    stopFollowingShellOutput(id);
    expect(deliver).toBeNull();
  });

  it('drops a local transcript for a session no panel shows', () => {
    const id = freshSession();
    writeLocalTerminalTranscript(id, 'echo hi');
    expect(sessionReplayBuffer.has(id)).toBe(false);
    const written: string[] = [];
    sessionLocalWriters.set(id, (text) => void written.push(text));
    writeLocalTerminalTranscript(id, 'echo hi');
    expect(written).toEqual(['echo hi']);
  });
});
