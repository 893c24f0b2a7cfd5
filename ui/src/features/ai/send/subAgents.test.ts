import { beforeEach, describe, expect, it } from 'vitest';
import type { AgentPermissionMode } from '../../../types/aiRuntime';
import { readAgentRuntimeEvents } from '../diagnostics';
import type { Clock } from '../turn/clock';
import { createAgentRuntimeCoordinator, lesserPermissionMode, SPAWN_LIMIT_TEXT, SUBAGENT_TIMEOUT_TEXT, SUBAGENT_WALL_CLOCK_MS, subagentTaskResult, TASK_REQUIRED_TEXT, type SubAgentRun } from './subAgents';

/** A clock whose timers run only when the test moves it on. */
function manualClock() {
  let now = 0;
  const timers: { at: number; fn: () => void }[] = [];
  const clock: Clock = {
    now: () => now,
    schedule(fn, ms) {
      const timer = { at: now + ms, fn };
      timers.push(timer);
      return () => {
        if (timers.includes(timer)) timers.splice(timers.indexOf(timer), 1);
      };
    },
  };
  const advance = (ms: number) => {
    now += ms;
    for (const timer of timers.filter((t) => t.at <= now)) {
      timers.splice(timers.indexOf(timer), 1);
      timer.fn();
    }
  };
  return { clock, advance, pending: () => timers.length };
}

/** A spawn whose runs the test finishes by hand. */
function heldSpawn() {
  const runs: { run: SubAgentRun; signal: AbortSignal; finish: (text: string) => void }[] = [];
  const spawn = (run: SubAgentRun, signal: AbortSignal) => new Promise<string>((resolve) => runs.push({ run, signal, finish: resolve }));
  return { runs, spawn };
}

beforeEach(() => localStorage.clear());

describe('lesserPermissionMode', () => {
  const modes: AgentPermissionMode[] = ['default', 'accept_edits', 'bypass_permissions'];
  it.each(modes.flatMap((configured) => modes.map((asked) => [configured, asked, modes[Math.min(modes.indexOf(configured), modes.indexOf(asked))]] as const)))(
    'configured %s, asked %s → %s',
    (configured, asked, expected) => {
      expect(lesserPermissionMode(configured, asked)).toBe(expected);
    },
  );
});

describe('subagentTaskResult', () => {
  it('reads status, summary, findings and touched paths from the text', () => {
    const text = ['Checked /etc/nginx/nginx.conf and /var/log/nginx/error.log', '', '  the worker count is 4  ', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'user@host:/srv/app_1/v1.2-x done'].join('\n');
    expect(subagentTaskResult(text)).toEqual({
      status: 'completed',
      summary: text,
      findings: ['Checked /etc/nginx/nginx.conf and /var/log/nginx/error.log', 'the worker count is 4', 'a', 'b', 'c', 'd', 'e', 'f'],
      touchedPaths: ['/etc/nginx/nginx.conf', '/var/log/nginx/error.log', '/srv/app_1/v1.2-x'],
    });
  });
  it('fails on an error text, cuts the summary at 600 and keeps at most 12 paths, none when there are none', () => {
    const many = Array.from({ length: 20 }, (_, i) => `/p${i}`).join(' ');
    const failed = subagentTaskResult(`Error: ${many} ${'x'.repeat(700)}`);
    expect(failed.status).toBe('failed');
    expect(failed.summary).toHaveLength(600);
    expect(failed.touchedPaths).toHaveLength(12);
    expect(subagentTaskResult('nothing found')).not.toHaveProperty('touchedPaths');
  });
});

describe('createAgentRuntimeCoordinator', () => {
  const coordinator = (spawn: (run: SubAgentRun, signal: AbortSignal) => Promise<string>, clock?: Clock, configuredMode: AgentPermissionMode = 'accept_edits') =>
    createAgentRuntimeCoordinator({ conversationId: 'c1', maxSubagentsPerTurn: 3, spawn, configuredMode, budget: 25, ...(clock ? { clock } : {}) });

  it('refuses an empty task and a fourth spawn, and answers each run with its result', async () => {
    const { runs, spawn } = heldSpawn();
    const agents = coordinator(spawn);
    expect(await agents.run({ mode: 'accept_edits', task: '   ' })).toBe(TASK_REQUIRED_TEXT);
    const three = ['a', 'b', 'c'].map((task) => agents.run({ mode: 'accept_edits', task: `look at ${task}` }));
    expect(await agents.run({ mode: 'accept_edits', task: 'look at d' })).toBe(SPAWN_LIMIT_TEXT);
    expect(agents.getState()).toEqual({ running: 3, spawned: 3 });
    runs.forEach((held, i) => held.finish(i === 1 ? 'Error: host unreachable' : `found /srv/${i}`));
    const results = (await Promise.all(three)).map((text) => JSON.parse(text) as { status: string });
    expect(results.map((r) => r.status)).toEqual(['completed', 'failed', 'completed']);
    expect(agents.getState()).toEqual({ running: 0, spawned: 3 });
    expect(await agents.run({ mode: 'accept_edits', task: 'look at e' })).toBe(SPAWN_LIMIT_TEXT);
    const actions = readAgentRuntimeEvents().filter((e) => e.type === 'subagent').map((e) => (e.type === 'subagent' ? e.action : ''));
    expect(actions).toEqual(['spawned', 'spawned', 'spawned', 'completed', 'failed', 'completed']);
  });

  it('shares a running sub-agent with the same fingerprint, and starts anew for another mode, model or isolation', async () => {
    const { runs, spawn } = heldSpawn();
    const agents = coordinator(spawn);
    const first = agents.run({ mode: 'accept_edits', task: ' survey the logs ' });
    const twin = agents.run({ mode: 'accept_edits', task: 'survey the logs' });
    expect(runs).toHaveLength(1);
    const other = agents.run({ mode: 'accept_edits', task: 'survey the logs', model: 'haiku' });
    expect(runs).toHaveLength(2);
    runs[0].finish('quiet');
    runs[1].finish('loud');
    expect(await twin).toBe(await first);
    expect(JSON.parse(await other).summary).toBe('loud');
    expect(agents.getState().spawned).toBe(2);
    expect(readAgentRuntimeEvents().some((e) => e.type === 'subagent' && e.action === 'deduped')).toBe(true);
  });

  it('hands the spawner the lesser mode and the request budget', async () => {
    const { runs, spawn } = heldSpawn();
    const agents = coordinator(spawn, undefined, 'default');
    void agents.run({ task: 'edit it', mode: 'bypass_permissions', cwd: '/srv/app' });
    expect(runs[0].run).toMatchObject({ task: 'edit it', mode: 'default', budget: 25, cwd: '/srv/app' });
    runs[0].finish('ok');
  });

  it('aborts a sub-agent at the wall-clock limit and fails its run with the time-out', async () => {
    const { clock, advance, pending } = manualClock();
    const { runs, spawn } = heldSpawn();
    const agents = coordinator(spawn, clock);
    const run = agents.run({ mode: 'accept_edits', task: 'slow survey' });
    advance(SUBAGENT_WALL_CLOCK_MS - 1);
    expect(runs[0].signal.aborted).toBe(false);
    advance(1);
    expect(runs[0].signal.aborted).toBe(true);
    await expect(run).rejects.toThrow(SUBAGENT_TIMEOUT_TEXT);
    expect(agents.getState().running).toBe(0);
    expect(pending()).toBe(0);
  });

  it('ends a running sub-agent with the request', async () => {
    const { runs, spawn } = heldSpawn();
    const parent = new AbortController();
    const agents = createAgentRuntimeCoordinator({ maxSubagentsPerTurn: 3, spawn, configuredMode: 'default', budget: 25, signal: parent.signal });
    const run = agents.run({ task: 'look', mode: 'default' });
    parent.abort();
    expect(runs[0].signal.aborted).toBe(true);
    runs[0].finish('Error: Sub-agent execution failed: aborted');
    expect(JSON.parse(await run).status).toBe('failed');
  });

  it('cancels the time-out of a run that ended', async () => {
    const { clock, pending } = manualClock();
    const agents = coordinator(async () => 'quick', clock);
    await agents.run({ mode: 'accept_edits', task: 'quick look' });
    expect(pending()).toBe(0);
  });
});
