import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ToolCallMeta, ToolRunner } from '../../../types/aiConversation';
import { waitForUser } from './toolCallControl';
import { buildToolPipeline, ToolSemaphore, withCircuitBreaker, withConcurrencyCap, withToolRetry, withToolTimeout } from './toolPipeline';

/** A runner that records each call and answers from a script (a text, or a promise that never settles). */
function recordedRunner(answer: (name: string, input: Record<string, unknown>, meta?: ToolCallMeta) => Promise<string> | string) {
  const calls: Array<{ name: string; input: Record<string, unknown>; at: number }> = [];
  const run: ToolRunner = async (name, input, meta) => {
    calls.push({ name, input, at: Date.now() });
    return answer(name, input, meta);
  };
  return { run, calls };
}
const never = () => new Promise<string>(() => undefined);

describe('the tool pipeline', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    ['run_command with timeout 5000 ends at its pipeline limit and is not retried', 'run_command', { command: 'sleep 99', timeout: '5000' }, 8000, 1],
    ['grep_files timed out is retried once', 'grep_files', { pattern: 'x' }, 25000 + 1500 + 25000, 2],
    ['read_file timed out is retried once', 'read_file', { file_path: '/a' }, 15000 + 1500 + 15000, 2],
  ])('%s', async (_name, tool, input, totalMs, attempts) => {
    const runner = recordedRunner(never);
    const run = buildToolPipeline(runner.run, { commandTimeoutSec: 120, retryPolicy: 'safe_once', breakers: new Map(), semaphore: new ToolSemaphore(6) });
    const output = run(tool, input, { toolCallId: 'c1' });
    await vi.advanceTimersByTimeAsync(totalMs - 1);
    expect(runner.calls).toHaveLength(attempts);
    await vi.advanceTimersByTimeAsync(1);
    await expect(output).resolves.toMatch(new RegExp(`^Error: Tool "${tool}" timed out after \\d+ms$`));
    await vi.advanceTimersByTimeAsync(100000);
    expect(runner.calls).toHaveLength(attempts);
  });

  it('keeps a command of a 300 s setting: the pipeline waits past 120 s for the exec and its race', async () => {
    const runner = recordedRunner(() => new Promise((resolve) => setTimeout(() => resolve('done'), 299000)));
    const run = buildToolPipeline(runner.run, { commandTimeoutSec: 300, retryPolicy: 'safe_once', breakers: new Map(), semaphore: new ToolSemaphore(6) });
    const output = run('Bash', { command: 'make all' });
    await vi.advanceTimersByTimeAsync(299000);
    await expect(output).resolves.toBe('done');
  });

  it('an approval after 60 s still runs; the waited call is not retried after a passing failure', async () => {
    const ran: string[] = [];
    const runner = recordedRunner(async (_name, input, meta) => {
      const approved = await waitForUser(meta?.control, {
        show: (settle) => {
          setTimeout(() => settle(true), 60000);
          return () => undefined;
        },
        refuse: () => false,
      });
      if (!approved) return 'User cancelled the command.';
      ran.push(String(input.file_path));
      return 'Error: socket hang up';
    });
    const run = buildToolPipeline(runner.run, { commandTimeoutSec: 120, retryPolicy: 'safe_twice', breakers: new Map(), semaphore: new ToolSemaphore(6) });
    const output = run('read_file', { file_path: '/srv/app.log' });
    await vi.advanceTimersByTimeAsync(60000);
    await expect(output).resolves.toBe('Error: socket hang up');
    await vi.advanceTimersByTimeAsync(20000);
    expect(ran).toEqual(['/srv/app.log']);
    expect(runner.calls).toHaveLength(1);
  });

  it('removes the card of a call whose time ran out, and a late click runs nothing', async () => {
    const cards = new Map<string, (answer: boolean) => boolean>();
    let ran = 0;
    const runner = recordedRunner(async (_name, _input, meta) => {
      await new Promise((resolve) => setTimeout(resolve, 16000));
      const approved = await waitForUser(meta?.control, {
        show: (settle) => {
          cards.set('card', settle);
          return () => cards.delete('card');
        },
        refuse: () => false,
      });
      if (approved) ran++;
      return approved ? 'written' : 'User cancelled the command.';
    });
    const output = withToolTimeout(runner.run, { commandTimeoutSec: 120 })('write_file', { file_path: '/a', content: 'x' });
    await vi.advanceTimersByTimeAsync(15000);
    await expect(output).resolves.toBe('Error: Tool "write_file" timed out after 15000ms');
    await vi.advanceTimersByTimeAsync(1000);
    expect(cards.size).toBe(0);
    expect(ran).toBe(0);
  });

  it('turns a thrown failure into an error output', async () => {
    const run = withToolTimeout(async () => {
      throw new Error('boom');
    }, { commandTimeoutSec: 120 });
    await expect(run('think', { thought: 'x' })).resolves.toBe('Error: boom');
  });

  it.each([
    ['never', 'grep_files', 1],
    ['safe_once', 'grep_files', 2],
    ['safe_twice', 'grep_files', 3],
    ['safe_twice', 'write_file', 1],
    ['safe_twice', 'Edit', 1],
  ] as const)('retry policy %s: %s runs %i times after passing failures', async (policy, tool, times) => {
    const runner = recordedRunner(() => 'Error: connect ECONNREFUSED 10.0.0.1:22');
    const output = withToolRetry(runner.run, { retryPolicy: policy })(tool, { file_path: '/a', pattern: 'x' });
    await vi.advanceTimersByTimeAsync(1500 + 3000 + 4500);
    await output;
    expect(runner.calls).toHaveLength(times);
    if (times === 3) expect(runner.calls[2].at - runner.calls[1].at).toBe(3000);
  });

  it('does not retry a failure that is not passing', async () => {
    const runner = recordedRunner(() => 'Error: No such file or directory');
    await withToolRetry(runner.run, { retryPolicy: 'safe_twice' })('read_file', { file_path: '/a' });
    expect(runner.calls).toHaveLength(1);
  });

  it('after three failures of a tool, a call 1 s after the last failure starts 4 s later; a success clears it', async () => {
    let fail = true;
    const runner = recordedRunner(() => (fail ? 'error: denied' : 'ok'));
    const states = new Map();
    const run = withCircuitBreaker(runner.run, { states });
    for (let i = 0; i < 3; i++) await run('grep_files', { pattern: String(i) });
    await vi.advanceTimersByTimeAsync(1000);
    const started = Date.now();
    fail = false;
    const fourth = run('grep_files', { pattern: 'x' });
    await vi.advanceTimersByTimeAsync(3999);
    expect(runner.calls).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(1);
    await fourth;
    expect(runner.calls[3].at - started).toBe(4000);
    await run('grep_files', { pattern: 'y' });
    expect(runner.calls).toHaveLength(5);
    expect(states.size).toBe(0);
  });

  it('lets six changing calls run at once, queues the seventh first come first served, and runs reads beside them', async () => {
    const releases = new Map<unknown, () => void>();
    const runner = recordedRunner((_name, input) => new Promise<string>((resolve) => releases.set(input.file_path, () => resolve('ok'))));
    const semaphore = new ToolSemaphore(6);
    const run = withConcurrencyCap(runner.run, semaphore);
    const writes = Array.from({ length: 8 }, (_, i) => run('write_file', { file_path: `/f${i}`, content: '' }));
    const read = run('read_file', { file_path: '/r' });
    await vi.advanceTimersByTimeAsync(0);
    expect(runner.calls.map((call) => call.input.file_path).sort()).toEqual(['/f0', '/f1', '/f2', '/f3', '/f4', '/f5', '/r']);
    releases.get('/f0')!();
    await vi.advanceTimersByTimeAsync(0);
    expect(runner.calls.at(-1)?.input.file_path).toBe('/f6');
    semaphore.reset();
    await vi.advanceTimersByTimeAsync(0);
    expect(runner.calls.at(-1)?.input.file_path).toBe('/f7');
    for (const release of releases.values()) release();
    await Promise.all([...writes, read]);
  });
});
