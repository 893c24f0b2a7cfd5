// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { textEvents, toolCallEvents } from '../../../../../tests/fakes/fake_provider.mjs';
import type { ApiMessage, ToolRunner } from '../../../types/aiConversation';
import { getAgentToolsForProvider } from '../tools/providerTools';
import {
  ABORTED_TOOL_TEXT, callOpenAICompat, CONTENT_FILTER_TEXT, CONTEXT_FULL_TEXT, EMPTY_RESPONSE_TEXT, malformedCallsText, RESUME_TEXT,
  type AgentLoopParams,
} from './agentLoop';
import type { Clock } from './clock';
import { withFakeProvider } from '../../../test/fakeProviderPage';

const TOOLS = getAgentToolsForProvider().map((tool) => ({ ...tool }));
const user: ApiMessage[] = [{ role: 'user', content: 'fix the service' }];

const fake = withFakeProvider();

/** A clock whose pauses pass at once and are recorded. */
function instantClock() {
  const pauses: number[] = [];
  const clock: Clock = {
    now: () => Date.now(),
    schedule: (fn, ms) => {
      pauses.push(ms);
      queueMicrotask(fn);
      return () => undefined;
    },
  };
  return { clock, pauses };
}

/** A runner that records every call and answers from a function of the call. */
function recordedRunner(answer: (name: string, input: Record<string, unknown>) => string | Promise<string> = () => 'ok') {
  const calls: Array<{ name: string; input: Record<string, unknown>; toolCallId?: string }> = [];
  const run: ToolRunner = async (name, input, meta) => {
    calls.push({ name, input, toolCallId: meta?.toolCallId });
    return answer(name, input);
  };
  return { run, calls };
}

const call = (id: string, name: string, input: unknown, index = 0) => ({ index, id, name, arguments: JSON.stringify(input) });
const toolStep = (...calls: Array<ReturnType<typeof call>>) => ({ events: toolCallEvents(calls) });
const textStep = (text: string, finishReason: string | null = 'stop') => ({ events: textEvents(text ? [text] : [], { finishReason }) });

function loop(runTool: ToolRunner, overrides: Partial<AgentLoopParams> = {}) {
  const { clock, pauses } = instantClock();
  const chunks: string[] = [];
  const result = callOpenAICompat({
    baseUrl: fake().baseUrl,
    model: 'gpt-4o',
    apiKey: 'sk-loop',
    messages: user,
    toolDefs: TOOLS,
    systemNote: 'be careful',
    onTextChunk: (chunk) => chunks.push(chunk),
    runTool,
    maxIterations: 8,
    clock,
    random: () => 0.5,
    ...overrides,
  });
  return { result, pauses, chunks };
}

describe('multi-step tool loops against the fake provider', () => {
  it('reads, writes and answers: three steps, each tool result sent back in call order, then completed', async () => {
    fake().script(
      toolStep(call('c1', 'read_file', { file_path: '/etc/app.conf' })),
      toolStep(call('c2', 'write_file', { file_path: '/etc/app.conf', content: 'port=8080' })),
      textStep('Changed the port.'),
    );
    const runner = recordedRunner((name) => (name === 'read_file' ? 'port=80' : 'Wrote /etc/app.conf'));
    const { result, pauses, chunks } = loop(runner.run);
    const outcome = await result;
    expect(runner.calls.map((c) => [c.name, c.toolCallId])).toEqual([['read_file', 'c1'], ['write_file', 'c2']]);
    expect(outcome).toMatchObject({ text: 'Changed the port.', stopReason: 'completed', iterationsUsed: 3, hadToolCalls: false });
    expect(outcome.appendedMessages.map((m) => [m.role, m.tool_call_id ?? null, typeof m.content === 'string' ? m.content : null])).toEqual([
      ['assistant', null, null],
      ['tool', 'c1', 'port=80'],
      ['assistant', null, null],
      ['tool', 'c2', 'Wrote /etc/app.conf'],
      ['assistant', null, 'Changed the port.'],
    ]);
    expect(chunks.join('')).toBe('Changed the port.');
    expect(pauses).toEqual([1000, 1000]);
    expect(fake().requests[0].body.messages[0]).toEqual({ role: 'system', content: 'be careful' });
    expect(fake().requests[2].body.messages.at(-1)).toEqual({ role: 'tool', tool_call_id: 'c2', content: 'Wrote /etc/app.conf' });
  });

  it('runs three identical reads of one step once and refuses the third as a repeated call', async () => {
    const read = { file_path: '/var/log/syslog' };
    fake().script(toolStep(call('a', 'read_file', read, 0), call('b', 'read_file', read, 1), call('c', 'read_file', read, 2)));
    const runner = recordedRunner(() => 'log lines');
    const outcome = await loop(runner.run).result;
    expect(runner.calls).toHaveLength(1);
    const tools = outcome.appendedMessages.filter((m) => m.role === 'tool');
    expect(tools.map((m) => m.content)).toEqual([
      'log lines',
      'log lines',
      expect.stringMatching(/^Error: repeated call detected — tool "read_file" called 3 times with identical input\./),
    ]);
    expect(outcome.stopReason).toBe('doom_loop');
    expect(outcome.hadToolCalls).toBe(true);
  });

  it('reads a file again after a write to it, and doubles the pause after a tool error', async () => {
    fake().script(
      toolStep(call('r1', 'read_file', { file_path: '/a' })),
      toolStep(call('w1', 'str_replace', { file_path: '/a', old_string: 'x', new_string: 'y' })),
      toolStep(call('r2', 'read_file', { file_path: '/a' })),
      textStep('done'),
    );
    const runner = recordedRunner((name) => (name === 'str_replace' ? 'Error: old_string not found' : 'x'));
    const { result, pauses } = loop(runner.run);
    await result;
    expect(runner.calls.map((c) => c.name)).toEqual(['read_file', 'str_replace', 'read_file']);
    expect(pauses).toEqual([1000, 2000, 1000]);
  });

  it('stops after three failures in a row with the corrective text, and at the iteration cap', async () => {
    fake().script(
      toolStep(call('1', 'run_command', { command: 'systemctl start a' })),
      toolStep(call('2', 'run_command', { command: 'systemctl start b' })),
      toolStep(call('3', 'run_command', { command: 'systemctl start c' })),
      toolStep(call('4', 'run_command', { command: 'systemctl start d' })),
    );
    const failing = recordedRunner(() => 'Error: unit not found');
    const stopped = await loop(failing.run).result;
    expect(failing.calls).toHaveLength(3);
    expect(stopped.stopReason).toBe('doom_loop');
    expect(stopped.appendedMessages.filter((m) => m.role === 'tool').at(-1)?.content).toMatch(/^Error: 3 consecutive tool calls have failed\./);

    fake().script(toolStep(call('5', 'list_directory', { path: '/srv' })), toolStep(call('6', 'list_directory', { path: '/opt' })));
    const capped = await loop(recordedRunner().run, { maxIterations: 2 }).result;
    expect(capped).toMatchObject({ stopReason: 'max_iterations', iterationsUsed: 2, hadToolCalls: true });
  });

  it('answers malformed calls and arguments with corrective texts and goes on', async () => {
    fake().script(
      { events: toolCallEvents([{ index: 0, name: 'read_file', arguments: '{}' }]) },
      toolStep({ index: 0, id: 'j1', name: 'read_file', arguments: '{"file_path": "/a"' }),
      textStep('ok'),
    );
    const runner = recordedRunner();
    const outcome = await loop(runner.run).result;
    expect(runner.calls).toHaveLength(0);
    expect(outcome.appendedMessages[0]).toEqual({ role: 'user', content: malformedCallsText(1) });
    const parseAnswer = outcome.appendedMessages.find((m) => m.role === 'tool');
    expect(parseAnswer?.content).toMatch(/^Error: Malformed tool input JSON: .+\. Raw fragment: \{"file_path": "\/a"$/);
    expect(outcome.stopReason).toBe('completed');
  });

  it('answers every call id when the user aborts while tools run', async () => {
    const controller = new AbortController();
    fake().script(toolStep(call('fast', 'read_file', { file_path: '/a' }, 0), call('slow', 'run_command', { command: 'make' }, 1)));
    const runner = recordedRunner((name) => {
      if (name === 'read_file') return 'contents';
      setTimeout(() => controller.abort(), 10);
      return new Promise<string>(() => undefined);
    });
    const outcome = await loop(runner.run, { signal: controller.signal }).result;
    expect(outcome.stopReason).toBe('aborted');
    expect(outcome.hadToolCalls).toBe(true);
    expect(outcome.appendedMessages.filter((m) => m.role === 'tool')).toEqual([
      { role: 'tool', tool_call_id: 'fast', content: 'contents' },
      { role: 'tool', tool_call_id: 'slow', content: ABORTED_TOOL_TEXT },
    ]);
  });

  it('keeps a batch within 500000 characters: the eleventh output of 50000 is over budget', async () => {
    const calls = Array.from({ length: 11 }, (_, i) => call(`t${i}`, 'TaskOutput', { taskId: String(i), output: 'x' }, i));
    fake().script(toolStep(...calls), textStep('stored'));
    const outcome = await loop(recordedRunner(() => 'y'.repeat(50000)).run, { model: 'gpt-4.1' }).result;
    const tools = outcome.appendedMessages.filter((m) => m.role === 'tool').map((m) => m.content as string);
    expect(tools.slice(0, 10).every((content) => content.length === 50000)).toBe(true);
    expect(tools[10]).toBe('[output budget exceeded]');
    expect(outcome.stopReason).toBe('completed');
  });
});

describe('finish reasons of the loop', () => {
  it('raises the output cap of gpt-4o to 16384 once, then asks at most three times to resume', async () => {
    fake().script(...Array.from({ length: 5 }, (_, i) => textStep(`part${i}`, 'length')));
    const outcome = await loop(recordedRunner().run).result;
    expect(fake().requests.map((r) => r.body.max_tokens)).toEqual([undefined, 16384, 16384, 16384, 16384]);
    const resumes = outcome.appendedMessages.filter((m) => m.role === 'user');
    expect(resumes).toHaveLength(3);
    expect(resumes[0].content).toBe(RESUME_TEXT);
    expect(outcome).toMatchObject({ stopReason: 'completed', text: 'part4', iterationsUsed: 5 });
  });

  it.each([
    ['content filter', [textStep('', 'content_filter')], CONTENT_FILTER_TEXT, 1],
    ['an empty first reply is asked again once', [textStep('', null), textStep('here')], 'here', 2],
    ['an empty reply after the first iteration ends the turn', [toolStep(call('x', 'think', { thought: 't' })), textStep('', null)], '', 2],
  ])('%s', async (_name, steps, text, requests) => {
    fake().script(...steps);
    const { result, pauses } = loop(recordedRunner().run);
    const outcome = await result;
    expect(outcome).toMatchObject({ text, stopReason: 'completed' });
    expect(fake().requests).toHaveLength(requests);
    if (_name.startsWith('an empty first')) {
      expect(pauses).toContain(1000);
      expect(outcome.appendedMessages[0]).toEqual({ role: 'user', content: EMPTY_RESPONSE_TEXT });
    }
  });

  it('serves a small window: an 8192-token model runs its turn, and a conversation past 90 % of it ends with the context-full text', async () => {
    fake().script(textStep('fine'));
    await expect(loop(recordedRunner().run, { model: 'gpt-4' }).result).resolves.toMatchObject({ text: 'fine', stopReason: 'completed' });
    const big: ApiMessage[] = [{ role: 'user', content: 'z'.repeat(4 * 7400) }];
    const full = await loop(recordedRunner().run, { model: 'gpt-4', messages: big }).result;
    expect(full).toMatchObject({ text: CONTEXT_FULL_TEXT, stopReason: 'doom_loop' });
    expect(fake().requests).toHaveLength(1);
  });

  it('compacts once on an overflow answer and repeats the iteration without counting it', async () => {
    fake().script({ status: 400, body: { error: { message: 'prompt is too long: 300000 tokens' } } }, textStep('after compaction'));
    let compactions = 0;
    const outcome = await loop(recordedRunner().run, {
      onContextOverflow: async () => {
        compactions++;
        return [{ role: 'user', content: 'summary of the work so far' }];
      },
    }).result;
    expect(compactions).toBe(1);
    expect(outcome).toMatchObject({ text: 'after compaction', iterationsUsed: 1 });
    expect(fake().requests[1].body.messages.at(-1)).toEqual({ role: 'user', content: 'summary of the work so far' });
  });
});
