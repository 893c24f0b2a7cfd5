import { beforeEach, describe, expect, it } from 'vitest';
import { textEvents, toolCallEvents } from '../../../../../tests/fakes/fake_provider.mjs';
import type { AiRuntimeApi } from '../../../types/api';
import type { RuntimeEvent, RuntimeTurnRequest } from '../../../types/aiRuntime';
import { appendAgentRuntimeEvent } from '../diagnostics';
import { createStoredTask } from '../tasks';
import { runRuntimeTurn, syncRuntimeState } from './runtimeClient';
import { createAiRuntime, noKeyText } from './turnRuntime';
import type { Clock } from './clock';
import { eventually } from '../../../test/conditionBounds';
import { withFakeProvider } from '../../../test/fakeProviderPage';

const instant: Clock = { now: () => Date.now(), schedule: (fn) => (queueMicrotask(fn), () => undefined) };

const fake = withFakeProvider();

const request = (overrides: Partial<RuntimeTurnRequest> = {}): RuntimeTurnRequest => ({
  conversationId: 'conv-1',
  provider: 'openai',
  modelId: 'gpt-4o',
  chatMode: 'agent',
  messages: [{ kind: 'user', content: 'plan the upgrade' }],
  system: null,
  iterCap: 8,
  agentSessionId: 'ssh-1',
  askFileSessionId: null,
  askRunCommandAvailable: false,
  ...overrides,
});

let runtime: AiRuntimeApi;
let events: RuntimeEvent[];
let keys: Record<string, string>;
beforeEach(() => {
  keys = { openai: 'sk-runtime' };
  runtime = createAiRuntime(
    { aiKeys: { get: async (provider) => keys[provider] ?? null, set: async () => null }, ai: {} as never },
    { apiBase: async () => fake().baseUrl, clock: instant, random: () => 0.5 },
  );
  events = [];
  runtime.onEvent((event) => events.push(event));
});

const todo = { todos: [{ content: 'Back up the database', status: 'in_progress', activeForm: 'Backing up the database' }] };

describe('the turn runtime', () => {
  it('runs a turn with a tool call: the events come in order and end with turn_complete', async () => {
    fake().script(
      { events: toolCallEvents([{ index: 0, id: 'todo-1', name: 'TodoWrite', arguments: JSON.stringify(todo) }]) },
      { events: textEvents(['Backing up ', 'first.']) },
    );
    const ran: string[] = [];
    const result = await runRuntimeTurn({
      runtime,
      request: request(),
      runTool: async (name, input, meta) => {
        ran.push(`${name} ${meta?.toolCallId} ${JSON.stringify(input)}`);
        return 'x'.repeat(5000);
      },
      appendAssistantChunk: () => undefined,
    });
    expect(ran).toEqual([`TodoWrite todo-1 ${JSON.stringify(todo)}`]);
    const shape = events.map((event) => (event.type === 'status' ? `status ${event.status} ${event.detail ?? ''}`.trim() : event.type));
    expect(shape).toEqual([
      'status starting renderer_runtime',
      'status running openai/gpt-4o',
      'status awaiting_tool TodoWrite',
      'tool_call',
      'tool_result',
      'status running rate_limit',
      'assistant_chunk',
      'assistant_chunk',
      'turn_complete',
    ]);
    expect(new Set(events.map((event) => event.turnId)).size).toBe(1);
    expect(events.every((event) => event.conversationId === 'conv-1')).toBe(true);
    const toolResult = events.find((event) => event.type === 'tool_result');
    expect(toolResult).toMatchObject({ toolCallId: 'todo-1', toolName: 'TodoWrite', status: 'resolved' });
    expect(toolResult?.type === 'tool_result' && toolResult.output.length).toBe(2000);
    expect(fake().requests[1].body.messages.at(-1)).toMatchObject({ role: 'tool', tool_call_id: 'todo-1' });
    expect(fake().requests[1].body.messages.at(-1).content).toHaveLength(5000);
    expect(result).toMatchObject({ text: 'Backing up first.', stopReason: 'completed', provider: 'openai', modelId: 'gpt-4o', conversationId: 'conv-1' });
    expect(fake().requests[0].headers.authorization).toBe('Bearer sk-runtime');
  });

  it('fails a turn without a key with the no-key text, and the client hears it', async () => {
    delete keys.openai;
    await expect(runRuntimeTurn({ runtime, request: request(), runTool: async () => '', appendAssistantChunk: () => undefined })).rejects.toThrow(
      noKeyText('openai'),
    );
    expect(events.at(-1)).toMatchObject({ type: 'turn_error', error: 'No API key configured for openai.' });
    expect(fake().requests).toHaveLength(0);
  });

  it.each([
    ['Error: permission denied', 'error'],
    ['User cancelled the command.', 'cancelled'],
    ['fine', 'resolved'],
  ])('a tool output %j gives the status %s; a thrown runner answers with "Error: "', async (output, status) => {
    fake().script({ events: toolCallEvents([{ index: 0, id: 't', name: 'think', arguments: '{"thought":"a"}' }]) }, { events: textEvents(['ok']) });
    await runRuntimeTurn({ runtime, request: request(), runTool: async () => output, appendAssistantChunk: () => undefined });
    expect(events.find((event) => event.type === 'tool_result')).toMatchObject({ status });
  });

  it('answers a runner that throws with an error output', async () => {
    fake().script({ events: toolCallEvents([{ index: 0, id: 't', name: 'think', arguments: '{"thought":"a"}' }]) }, { events: textEvents(['ok']) });
    await runRuntimeTurn({
      runtime,
      request: request(),
      runTool: async () => {
        throw new Error('runner broke');
      },
      appendAssistantChunk: () => undefined,
    });
    expect(fake().requests[1].body.messages.at(-1).content).toBe('Error: runner broke');
  });

  it('keeps a sub-agent turn apart from its parent: each client hears its own events only', async () => {
    fake().script(
      { events: toolCallEvents([{ index: 0, id: 'sub', name: 'spawn_agent', arguments: '{"description":"look","prompt":"look around"}' }]) },
      { events: textEvents(['child says hi']) },
      { events: textEvents(['parent done']) },
    );
    const parentChunks: string[] = [];
    const childChunks: string[] = [];
    const parent = await runRuntimeTurn({
      runtime,
      request: request(),
      appendAssistantChunk: (chunk) => parentChunks.push(chunk),
      runTool: async () => {
        const child = await runRuntimeTurn({
          runtime,
          request: request({ messages: [{ kind: 'user', content: 'look around' }] }),
          appendAssistantChunk: (chunk) => childChunks.push(chunk),
          runTool: async () => 'unused',
        });
        return child.text;
      },
    });
    expect(childChunks).toEqual(['child says hi']);
    expect(parentChunks).toEqual(['parent done']);
    expect(parent.text).toBe('parent done');
    expect(new Set(events.filter((event) => event.type === 'turn_complete').map((event) => event.turnId)).size).toBe(2);
  });

  it('aborts a turn waiting on a tool: the client fails with an abort, the late answer is refused, a second abort is false', async () => {
    fake().script({ events: toolCallEvents([{ index: 0, id: 'slow', name: 'run_command', arguments: '{"command":"sleep 100"}' }]) });
    const controller = new AbortController();
    let turnId = '';
    const turn = runRuntimeTurn({
      runtime,
      request: request(),
      abortSignal: controller.signal,
      appendAssistantChunk: () => undefined,
      runTool: async () => {
        turnId = events[0].turnId;
        controller.abort();
        return 'too late';
      },
    });
    await expect(turn).rejects.toMatchObject({ name: 'AbortError' });
    await eventually(() => expect(events.some((event) => event.type === 'status' && event.status === 'aborted')).toBe(true));
    expect(await runtime.resolveTool({ turnId, toolCallId: 'slow', output: 'too late' })).toBe(false);
    expect(await runtime.abortTurn(turnId)).toBe(false);
    expect(events.some((event) => event.type === 'turn_complete' || event.type === 'turn_error')).toBe(false);
  });

  it('answers the empty shapes and refuses a call that never waited', async () => {
    expect(await runtime.getSnapshot('conv-1')).toEqual({ conversation: null, turns: [] });
    expect(await runtime.getDiagnostics('conv-1')).toEqual([]);
    expect(await runtime.clearDiagnostics()).toBe(true);
    expect(await runtime.syncConversationState({ conversationId: 'conv-1' })).toBe(true);
    expect(await runtime.migrateLegacyState({})).toBe(true);
    expect(await runtime.resolveTool({ turnId: 'none', toolCallId: 'none', output: '' })).toBe(false);
    expect(await runtime.abortTurn('none')).toBe(false);
  });
});

describe('syncRuntimeState', () => {
  it("hands the conversation's stored tasks and its own diagnostics to the runtime, and ignores a failing runtime", async () => {
    localStorage.clear();
    const task = createStoredTask('conv-sync', { subject: 'Rotate the logs' });
    appendAgentRuntimeEvent({ type: 'provider', provider: 'openai', modelId: 'gpt-4o', status: 'success', conversationId: 'conv-sync' });
    appendAgentRuntimeEvent({ type: 'provider', provider: 'openai', modelId: 'gpt-4o', status: 'auth', conversationId: 'other' });
    const payloads: unknown[] = [];
    const recording: AiRuntimeApi = { ...runtime, syncConversationState: async (payload) => (payloads.push(payload), true) };
    await syncRuntimeState('conv-sync', recording);
    await syncRuntimeState(null, recording);
    expect(payloads).toEqual([
      { conversationId: 'conv-sync', plan: null, tasks: [task], diagnostics: [expect.objectContaining({ conversationId: 'conv-sync', status: 'success' })] },
    ]);
    const failing: AiRuntimeApi = { ...runtime, syncConversationState: async () => Promise.reject(new Error('gone')) };
    await expect(syncRuntimeState('conv-sync', failing)).resolves.toBeUndefined();
  });
});
