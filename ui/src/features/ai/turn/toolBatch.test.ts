import { describe, expect, it } from 'vitest';
import { createDoomLoopDetector, dedupeToolRun, runToolsOrdered, stableToolFingerprint, TRANSIENT_NOTE, type DedupeCache } from './toolBatch';

describe('batch rules', () => {
  it('fingerprints inputs with sorted keys at every depth, arrays in their order', () => {
    expect(stableToolFingerprint('grep_files', { pattern: 'x', opts: { b: 1, a: [2, 1] } })).toBe(
      stableToolFingerprint('grep_files', { opts: { a: [2, 1], b: 1 }, pattern: 'x' }),
    );
    expect(stableToolFingerprint('t', { a: [1, 2] })).not.toBe(stableToolFingerprint('t', { a: [2, 1] }));
  });

  it('shares a read until a write to its path, and notes transient failures', async () => {
    const cache: DedupeCache = new Map();
    let reads = 0;
    const read = () => dedupeToolRun(cache, 'read_file', { file_path: '/srv/a.txt' }, async () => `read ${++reads}`);
    expect(await Promise.all([read(), read()])).toEqual(['read 1', 'read 1']);
    await dedupeToolRun(cache, 'write_file', { file_path: '/srv/b.txt', content: '' }, async () => 'ok');
    expect(await read()).toBe('read 1');
    await dedupeToolRun(cache, 'Write', { file_path: '/srv/a.txt', content: '' }, async () => 'ok');
    expect(await read()).toBe('read 2');
    const transient = await dedupeToolRun(cache, 'run_command', { command: 'x' }, async () => 'Error: socket hang up');
    expect(transient).toBe(`Error: socket hang up\n\n${TRANSIENT_NOTE}`);
  });

  it('runs two writes of one path one after the other while a command runs beside them', async () => {
    const log: string[] = [];
    const gates = new Map<string, () => void>();
    const calls = [
      { id: 'w1', name: 'write_file', input: { file_path: '/a', content: '1' } },
      { id: 'w2', name: 'write_file', input: { file_path: '/a', content: '2' } },
      { id: 'cmd', name: 'run_command', input: { command: 'make' } },
      { id: 'w3', name: 'Write', input: { file_path: '/b', content: '3' } },
    ];
    const batch = runToolsOrdered(calls, (call) => {
      log.push(`start ${call.id}`);
      return new Promise<string>((resolve) => gates.set(call.id, () => resolve(call.id)));
    });
    await Promise.resolve();
    expect(log.sort()).toEqual(['start cmd', 'start w1', 'start w3']);
    gates.get('w1')!();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(log.at(-1)).toBe('start w2');
    for (const open of gates.values()) open();
    await expect(batch).resolves.toEqual(['w1', 'w2', 'cmd', 'w3']);
  });

  it('starts a batch of read-only calls all at once', async () => {
    let running = 0;
    let most = 0;
    const calls = ['/a', '/a', '/b'].map((path) => ({ name: 'read_file', input: { file_path: path } }));
    await runToolsOrdered(calls, async () => {
      most = Math.max(most, ++running);
      await new Promise((resolve) => setTimeout(resolve, 1));
      running--;
      return '';
    });
    expect(most).toBe(3);
  });

  it('refuses after three errors in a row, quoting the last output, until a success resets it', () => {
    const detector = createDoomLoopDetector();
    for (const command of ['a', 'b', 'c']) {
      expect(detector.check('run_command', { command })).toBeNull();
      detector.recordResult(`Error: ${'no '.repeat(100)}`);
    }
    const refusal = detector.check('run_command', { command: 'd' });
    expect(refusal).toMatch(/^Error: 3 consecutive tool calls have failed\./);
    expect(refusal).toContain(`"Error: ${'no '.repeat(100)}`.slice(0, 201));
    detector.reset();
    expect(detector.check('run_command', { command: 'd' })).toBeNull();
  });
});
