import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { followShellOutput, stopFollowingShellOutput } from '../../services/terminalSessions';
import { installShellBridge, type ShellBridge } from '../../test/shellBridge';
import { FLUSH_INTERVAL_MS, OutputForwarder } from './outputForwarder';

describe('OutputForwarder pacing', () => {
  let shell: ShellBridge;
  let clock: number;
  let emitted: Array<{ at: number; text: string }>;
  let forwarder: OutputForwarder;

  beforeEach(() => {
    vi.useFakeTimers();
    clock = 0;
    emitted = [];
    shell = installShellBridge();
    followShellOutput('s1');
    forwarder = new OutputForwarder({ emit: (_stream, text) => emitted.push({ at: clock, text }), waiting: () => 0 }, () => clock);
    forwarder.tap('pane', 's1');
  });
  afterEach(() => {
    forwarder.clear();
    stopFollowingShellOutput('s1');
    vi.useRealTimers();
  });

  async function advance(ms: number) {
    clock += ms;
    await vi.advanceTimersByTimeAsync(ms);
  }

  it.each([
    ['keys repeating 30 times a second', 1000 / 30],
    ['echoes as fast as the bucket refills', FLUSH_INTERVAL_MS],
  ])('%s: every echo leaves in the task it came in', async (_name, gap) => {
    for (let i = 0; i < 200; i += 1) {
      void shell.output('s1', `k${i}`);
      await Promise.resolve();
      expect(emitted.at(-1)).toEqual({ at: clock, text: `k${i}` });
      await advance(gap);
    }
  });

  it('a flood faster than the bucket leaves in gathered frames, all of it in order', async () => {
    let sent = '';
    for (let i = 0; i < 2000; i += 1) {
      void shell.output('s1', `${i},`);
      sent += `${i},`;
      await advance(1);
    }
    await advance(FLUSH_INTERVAL_MS * 2);
    expect(emitted.map((e) => e.text).join('')).toBe(sent);
    // 2 s of output: the burst of 5, then at most one flush per refill.
    expect(emitted.length).toBeLessThanOrEqual(5 + Math.ceil(2000 / FLUSH_INTERVAL_MS) + 1);
    expect(emitted.length).toBeGreaterThan(2000 / FLUSH_INTERVAL_MS / 2);
  });
});
