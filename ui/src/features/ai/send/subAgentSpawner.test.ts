import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { textEvents, toolCallEvents } from '../../../../../tests/fakes/fake_provider.mjs';
import { eventually } from '../../../test/conditionBounds';
import { withFakeProviderPage } from '../../../test/fakeProviderPage';
import { shellHostsAt } from '../../../test/localShellHost';
import type { AgentPermissionMode, RuntimeEvent } from '../../../types/aiRuntime';
import type { AiRuntimeApi, VantrelApi } from '../../../types/api';
import { defaultAgentSettings } from '../agentSettings';
import { pendingCommands, resolveCommandConfirmation } from '../approvalQueue';
import type { Clock } from '../turn/clock';
import { createAiRuntime } from '../turn/turnRuntime';
import type { RequestContext } from './requestContext';
import { createSubAgentSpawner, PARENT_CANCELLED_TEXT } from './subAgentSpawner';
import { createAgentRuntimeCoordinator, SUBAGENT_TIMEOUT_TEXT, SUBAGENT_WALL_CLOCK_MS } from './subAgents';

const fake = withFakeProviderPage();
const instant: Clock = { now: () => Date.now(), schedule: (fn) => (queueMicrotask(fn), () => undefined) };

let root = '';
beforeAll(() => {
  root = mkdtempSync(join(tmpdir(), 'sub-agent-'));
  (window.api as VantrelApi).ssh = { exec: async () => ({}), execTool: async () => ({}) } as unknown as VantrelApi['ssh'];
});
afterAll(() => rmSync(root, { recursive: true, force: true }));

let runtime: AiRuntimeApi;
let events: RuntimeEvent[];
beforeEach(() => {
  runtime = createAiRuntime({ aiKeys: { get: async () => 'sk-sub', set: async () => null }, ai: {} as never }, { apiBase: async () => fake().baseUrl, clock: instant, random: () => 0.5 });
  events = [];
  runtime.onEvent((event) => events.push(event));
  shellHostsAt({ 's-1': root });
});
afterEach(() => vi.restoreAllMocks());

/** A clock whose timers run only when the test moves it on. */
function manualClock() {
  const timers: { at: number; fn: () => void }[] = [];
  let now = 0;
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
  return { clock, advance };
}

function request(configured: AgentPermissionMode, signal = new AbortController().signal): RequestContext {
  const settings = defaultAgentSettings();
  return {
    provider: 'openai',
    modelId: 'gpt-4o',
    apiKey: 'sk-sub',
    conversationId: 'conv-sub',
    settings: { ...settings, agentRuntime: { ...settings.agentRuntime, permissionMode: configured } },
    agentTarget: { sessionId: 's-1', hostLabel: 'web-1', cwdHint: root },
    askCommandTarget: null,
    askFileSource: null,
    sessionContextNote: 'Hostname: web-1',
    projectInstructions: '',
    persistentMemoryNote: '',
    mcpToolsNote: '',
    date: 'December 17, 2026',
    ceiling: 40,
    signal,
    addCard: () => undefined,
    appendSessionMemory: () => undefined,
    runtime,
  };
}

const touch = (id: string) => ({ events: toolCallEvents([{ index: 0, id, name: 'run_command', arguments: JSON.stringify({ command: `touch ${join(root, id)}` }) }]) });

function coordinator(context: RequestContext, clock?: Clock) {
  return createAgentRuntimeCoordinator({
    conversationId: context.conversationId,
    maxSubagentsPerTurn: 3,
    spawn: createSubAgentSpawner(context),
    configuredMode: context.settings.agentRuntime.permissionMode,
    budget: 25,
    signal: context.signal,
    ...(clock ? { clock } : {}),
  });
}

describe('a sub-agent run', () => {
  it('runs one agent turn on its task with its folder and cap, and answers its result', async () => {
    fake().script({ events: textEvents(['Checked /etc/nginx/nginx.conf\nworkers: 4']) });
    const result = await coordinator(request('default')).run({ task: 'Inspect nginx', mode: 'default', cwd: '/etc/nginx' });
    expect(JSON.parse(result)).toEqual({
      status: 'completed',
      summary: 'Checked /etc/nginx/nginx.conf\nworkers: 4',
      findings: ['Checked /etc/nginx/nginx.conf', 'workers: 4'],
      touchedPaths: ['/etc/nginx/nginx.conf'],
    });
    const body = fake().requests[0].body;
    expect(body.messages.at(-1)).toEqual({ role: 'user', content: 'Inspect nginx' });
    expect(String(body.messages[0].content)).toContain('Working directory: /etc/nginx\nHostname: web-1');
  });

  it.each([
    ['configured default, asked bypass', 'default', 'bypass_permissions', true],
    ['configured bypass, asked default', 'bypass_permissions', 'default', true],
    ['configured bypass, asked bypass', 'bypass_permissions', 'bypass_permissions', false],
  ] as const)('%s: a write command asks the user: %s', async (_, configured, asked, asks) => {
    fake().script(touch('made'), { events: textEvents(['made it']) });
    const run = coordinator(request(configured)).run({ task: 'Create the marker', mode: asked });
    if (asks) {
      await eventually(() => expect(pendingCommands()).toHaveLength(1));
      resolveCommandConfirmation(pendingCommands()[0].id, true);
    }
    expect(JSON.parse(await run).summary).toBe('made it');
  });

  it('is aborted at the wall-clock limit: its approval card goes, its turn stops, the run says it timed out', async () => {
    const { clock, advance } = manualClock();
    fake().script(touch('late'));
    const run = coordinator(request('default'), clock).run({ task: 'Slow job', mode: 'default' });
    const failure = expect(run).rejects.toThrow(SUBAGENT_TIMEOUT_TEXT);
    await eventually(() => expect(pendingCommands()).toHaveLength(1));
    advance(SUBAGENT_WALL_CLOCK_MS);
    await failure;
    expect(pendingCommands()).toEqual([]);
    await eventually(() => expect(events.some((event) => event.type === 'status' && event.status === 'aborted')).toBe(true));
    expect(events.some((event) => event.type === 'turn_complete')).toBe(false);
  });

  it('starts nothing once the request was aborted', async () => {
    const parent = new AbortController();
    parent.abort();
    const spawn = createSubAgentSpawner(request('default', parent.signal));
    expect(await spawn({ task: 'late', mode: 'default', budget: 25 }, new AbortController().signal)).toBe(PARENT_CANCELLED_TEXT);
    expect(fake().requests).toEqual([]);
  });
});
