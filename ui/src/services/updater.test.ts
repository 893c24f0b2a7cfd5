import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChannelRef } from '../lib/ipc';
import { installFakeGuiHostIpc } from '../test/fakeGuiHostIpc';
import type { UpdateStatus } from '../types/api';
import { checkForUpdates, onUpdateStatus, scheduleUpdateChecks } from './updater';

type Reply = (args: Record<string, unknown>) => unknown;
type Report = [UpdateStatus, string?, number?];

const UPDATE = { rid: 7, version: '1.2.0', currentVersion: '1.1.2', date: '2026-12-01T00:00:00Z', body: 'notes' };
const ASK = {
  message: 'Vantrel 1.2.0 is available (you have 1.1.2). Update now? The app will restart.',
  title: 'Vantrel',
  kind: 'info',
};

let fake: ReturnType<typeof installFakeGuiHostIpc>;
let reports: Report[];
let stopListening: () => void;

/** The shell answers each command with `replies[command]`; a missing one answers null. */
function shell(replies: Record<string, Reply>) {
  fake = installFakeGuiHostIpc((command, args) => (replies[command] ? replies[command](args) : null));
}

const commands = () => fake.calls.map((c) => c.command);
const fail = (text: string) => () => Promise.reject(text);

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  reports = [];
  stopListening = onUpdateStatus((...report) => reports.push(report.filter((part) => part !== undefined) as Report));
});
afterEach(() => {
  vi.restoreAllMocks();
  stopListening();
  fake?.uninstall();
});

describe('checkForUpdates', () => {
  it('does nothing outside the GUI host', async () => {
    await checkForUpdates();
    expect(reports).toEqual([]);
  });

  it('reports "up-to-date" when no newer version is offered', async () => {
    shell({});
    await checkForUpdates();
    expect(fake.calls).toEqual([{ command: 'plugin:updater|check', args: {} }]);
    expect(reports).toEqual([['up-to-date']]);
  });

  it('asks, downloads with progress, installs and restarts, in that order', async () => {
    shell({
      'plugin:updater|check': () => UPDATE,
      'plugin:dialog|ask': () => true,
      'plugin:updater|download_and_install': (args) => {
        const ref = args.onEvent as ChannelRef;
        for (const message of [
          { event: 'Started', data: { contentLength: 400 } },
          { event: 'Progress', data: { chunkLength: 100 } },
          { event: 'Progress', data: { chunkLength: 300 } },
          { event: 'Finished' },
        ]) fake.send(ref, message);
        return null;
      },
    });
    await checkForUpdates();
    expect(fake.calls).toEqual([
      { command: 'plugin:updater|check', args: {} },
      { command: 'plugin:dialog|ask', args: ASK },
      { command: 'plugin:updater|download_and_install', args: { rid: 7, onEvent: { __channel__: 1 } } },
      { command: 'plugin:process|restart', args: {} },
    ]);
    expect(reports).toEqual([['available', '1.2.0'], ['available', '1.2.0', 0], ['available', '1.2.0', 25], ['available', '1.2.0', 100]]);
    // The progress channel is closed once the installation has answered.
    expect(fake.channels.size).toBe(0);
  });

  it('reports "none" when the dialog is cancelled, and installs nothing', async () => {
    shell({ 'plugin:updater|check': () => UPDATE, 'plugin:dialog|ask': () => false });
    await checkForUpdates();
    expect(commands()).toEqual(['plugin:updater|check', 'plugin:dialog|ask']);
    expect(reports).toEqual([['available', '1.2.0'], ['none']]);
  });

  it.each<[string, Reply, string]>([
    ['no host answers', fail('Could not resolve host: updates.invalid'), 'Could not resolve host: updates.invalid'],
    ['no endpoint yields a manifest', fail('no valid manifest'), 'no valid manifest'],
    ['a reply without a version', () => ({ rid: 1 }), 'the updater answered without a usable update'],
    ['a failure without a text', fail(''), 'the updater gave no reason'],
  ])('rejects with the reason and reports "none" when the check fails: %s', async (_name, reply, reason) => {
    shell({ 'plugin:updater|check': reply });
    await expect(checkForUpdates()).rejects.toThrow(reason);
    expect(commands()).toEqual(['plugin:updater|check']);
    expect(reports).toEqual([['none']]);
  });

  it.each<[string, Record<string, Reply>, string[], Report[]]>([
    [
      'the dialog fails',
      { 'plugin:updater|check': () => UPDATE, 'plugin:dialog|ask': fail('no window') },
      ['plugin:updater|check', 'plugin:dialog|ask'],
      [['available', '1.2.0'], ['none']],
    ],
    [
      'the signature does not verify',
      { 'plugin:updater|check': () => UPDATE, 'plugin:dialog|ask': () => true, 'plugin:updater|download_and_install': fail('signature mismatch') },
      ['plugin:updater|check', 'plugin:dialog|ask', 'plugin:updater|download_and_install'],
      [['available', '1.2.0'], ['none']],
    ],
    [
      'the restart fails',
      { 'plugin:updater|check': () => UPDATE, 'plugin:dialog|ask': () => true, 'plugin:process|restart': fail('cannot restart') },
      ['plugin:updater|check', 'plugin:dialog|ask', 'plugin:updater|download_and_install', 'plugin:process|restart'],
      [['available', '1.2.0'], ['none']],
    ],
  ])('ends in "none" when %s', async (_name, replies, sent, statuses) => {
    shell(replies);
    await expect(checkForUpdates()).resolves.toBeUndefined();
    expect(commands()).toEqual(sent);
    expect(reports).toEqual(statuses);
  });

  it('lets a check under way absorb a new request, and runs a fresh one after it', async () => {
    let answer: (reply: unknown) => void = () => undefined;
    shell({ 'plugin:updater|check': () => new Promise((resolve) => (answer = resolve)) });
    const boot = checkForUpdates();
    const pressed = checkForUpdates();
    expect(pressed).toBe(boot);
    answer(null);
    await Promise.all([boot, pressed]);
    expect(commands()).toEqual(['plugin:updater|check']);
    expect(reports).toEqual([['up-to-date']]);

    const later = checkForUpdates();
    answer(null);
    await later;
    expect(commands()).toEqual(['plugin:updater|check', 'plugin:updater|check']);
  });

  it('keeps reporting to the others when a listener throws, and stops after removal', async () => {
    shell({});
    const stop = onUpdateStatus(() => {
      throw new Error('broken listener');
    });
    await checkForUpdates();
    stop();
    stopListening();
    await checkForUpdates();
    expect(reports).toEqual([['up-to-date']]);
  });
});

describe('scheduleUpdateChecks', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  const checks = () => commands().filter((c) => c === 'plugin:updater|check').length;

  it.each<[string, unknown, number]>([
    ['the interval the app names', 90, 90_000],
    ['six hours when the app names none', null, 6 * 60 * 60 * 1000],
    ['six hours when the app names nonsense', -5, 6 * 60 * 60 * 1000],
  ])('checks again every %s, until stopped', async (_name, seconds, everyMs) => {
    vi.useFakeTimers();
    shell({ util_update_check_interval: () => seconds });
    const stop = await scheduleUpdateChecks();
    await vi.advanceTimersByTimeAsync(everyMs - 1);
    expect(checks()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(checks()).toBe(1);
    await vi.advanceTimersByTimeAsync(everyMs);
    expect(checks()).toBe(2);
    stop();
    await vi.advanceTimersByTimeAsync(everyMs * 3);
    expect(checks()).toBe(2);
  });

  it('joins a check under way instead of starting a second, and a failed one does not stop the schedule', async () => {
    vi.useFakeTimers();
    let answer: (reply: unknown) => void = () => undefined;
    let calls = 0;
    shell({
      util_update_check_interval: () => 60,
      'plugin:updater|check': () => {
        calls += 1;
        return calls === 1 ? new Promise((resolve) => (answer = resolve)) : Promise.reject('Could not resolve host');
      },
    });
    const stop = await scheduleUpdateChecks();
    const pressed = checkForUpdates();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(checks()).toBe(1);
    answer(null);
    await pressed;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(checks()).toBe(2);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(checks()).toBe(3);
    stop();
  });

  it('does nothing outside the GUI host', async () => {
    vi.useFakeTimers();
    const stop = await scheduleUpdateChecks();
    expect(vi.getTimerCount()).toBe(0);
    stop();
  });
});
