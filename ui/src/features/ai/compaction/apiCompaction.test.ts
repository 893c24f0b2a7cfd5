import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { completionBody, textEvents, type FakeProvider } from '../../../../../tests/fakes/fake_provider.mjs';
import { withFakeProviderPage } from '../../../test/fakeProviderPage';
import type { ApiMessage, DisplayMsg } from '../../../types/aiConversation';
import { readAgentRuntimeEvents } from '../diagnostics';
import { runProviderOnce } from '../turn/providerTurn';
import { COMPACTED_NOTE, createContextOverflowHandler, keptApiMessages, readFilesOf, SUMMARY_HEADER_LEAD } from './apiCompaction';
import { readCompactionCircuitBreakerState, resetCompactionCircuitBreakers } from './breaker';
import { microcompactApiMessages } from './microCompact';
import { CLEARED_TOOL_RESULT } from './summaryRequest';

const page = withFakeProviderPage();
let fake: FakeProvider;
beforeAll(() => {
  fake = page();
});
beforeEach(() => resetCompactionCircuitBreakers());

const text = (role: 'user' | 'assistant', content: string): ApiMessage => ({ role, content });
const callMsg = (id: string, name = 'run_command', args: unknown = {}): ApiMessage => ({ role: 'assistant', content: null, tool_calls: [{ id, type: 'function', function: { name, arguments: JSON.stringify(args) } }] });
const result = (id: string, content = 'ok'): ApiMessage => ({ role: 'tool', tool_call_id: id, content });
const alternating = (count: number) => Array.from({ length: count }, (_, i) => text(i % 2 ? 'assistant' : 'user', `m${i}`));

describe('the messages the API layer keeps', () => {
  it.each([
    [40, 6],
    [100, 15],
    [8, 6],
  ])('of %i messages, the newest %i', (count, kept) => {
    expect(keptApiMessages(alternating(count))).toEqual(alternating(count).slice(-kept));
  });

  it('drops leading tool results and tool calls whose answer was cut off', () => {
    const messages = [...alternating(30), callMsg('a'), result('a'), callMsg('b'), result('x'), result('b'), text('assistant', 'done'), text('user', 'more')];
    // The newest six begin at the answer of "a"; "b" stays with its answer.
    expect(keptApiMessages(messages)).toEqual(messages.slice(-5));
    const partial = { ...callMsg('c'), tool_calls: [...callMsg('c').tool_calls!, ...callMsg('gone').tool_calls!] };
    const orphan = [...alternating(30), partial, result('c'), text('assistant', 'a'), text('user', 'b'), text('assistant', 'c'), text('user', 'd')];
    expect(keptApiMessages(orphan)).toEqual(orphan.slice(-4));
  });

  it('finds the latest read of each file with its answer, skipping unreadable arguments', () => {
    const messages: ApiMessage[] = [
      callMsg('r1', 'read_file', { file_path: '/a' }), result('r1', 'old a'),
      { role: 'assistant', content: null, tool_calls: [{ id: 'r2', type: 'function', function: { name: 'read_file', arguments: '{bad' } }] }, result('r2', 'x'),
      callMsg('r3', 'read_file', { path: '/nopath' }), result('r3', 'y'),
      callMsg('r4', 'read_file', { file_path: '/a' }), result('r4', 'new a'),
    ];
    expect(readFilesOf(messages)).toEqual([{ path: '/a', content: 'old a' }, { path: '/a', content: 'new a' }]);
  });
});

describe('the overflow handler against the fake provider', () => {
  const turn = (conversationKey: string, compacted: Array<[string, number]>) =>
    createContextOverflowHandler({ provider: 'openai', apiKey: 'k', conversationKey, onCompacted: (summary, kept) => compacted.push([summary, kept]) });

  it('puts the summary and the files read ahead of the kept messages', async () => {
    fake.script({ body: completionBody('<summary>Earlier work.</summary>') });
    const compacted: Array<[string, number]> = [];
    const messages = [callMsg('r1', 'read_file', { file_path: '/etc/hosts' }), result('r1', 'x'.repeat(20001)), ...alternating(38)];
    messages.unshift(text('user', 'start'));
    const out = await turn('conv-a', compacted)(messages);
    const file = `### /etc/hosts\n\`\`\`\n${'x'.repeat(20000)}\n[truncated]\n\`\`\``;
    const header = `${SUMMARY_HEADER_LEAD}\n\nSummary:\nEarlier work.\n\n---\nRecently accessed files (re-injected post-compaction):\n\n${file}`;
    expect(out).toEqual([{ role: 'user', content: header }, ...messages.slice(-6)]);
    expect(compacted).toEqual([['Summary:\nEarlier work.', 6]]);
    expect(fake.requests[0].body.messages[1].content).toMatch(/^Summarize this conversation:\n\nuser: start\n\ntool_use\(read_file\)/);
  });

  it('without a summary still drops the old part behind a note, until three failures open the breaker', async () => {
    const compacted: Array<[string, number]> = [];
    const handler = createContextOverflowHandler({ provider: 'anthropic', apiKey: 'k', conversationKey: 'conv-b', onCompacted: (summary, kept) => compacted.push([summary, kept]) });
    for (let i = 0; i < 3; i++) expect((await handler(alternating(20)))![0]).toEqual({ role: 'user', content: COMPACTED_NOTE });
    expect(compacted[0]).toEqual([COMPACTED_NOTE, 6]);
    expect(readCompactionCircuitBreakerState('conv-b').active).toBe(true);
    expect(await handler(alternating(20))).toBeNull();
    expect(await turn('conv-c', [])(alternating(8))).toBeNull();
    expect(fake.requests).toHaveLength(0);
  });

  it('a turn that overflows is compacted and sent again', async () => {
    const history: DisplayMsg[] = Array.from({ length: 12 }, (_, i) => (i % 2 ? { kind: 'assistant', content: `answer ${i}` } : { kind: 'user', content: `question ${i}` }));
    fake.script(
      { status: 400, body: { error: { message: 'prompt is too long: 210000 tokens > 200000 maximum' } } },
      { body: completionBody('<summary>Questions were asked.</summary>') },
      { events: textEvents(['fits now']) },
    );
    const compacted: Array<[string, number]> = [];
    const outcome = await runProviderOnce(
      {
        chatMode: 'chat', activeProvider: 'openai', providerModelId: 'gpt-4o', apiKey: 'k', buildMsgs: history, system: null, iterCap: 4,
        agentSessionId: null, askFileSessionId: null, askRunCommandAvailable: false, appendAssistantChunk: () => undefined,
        runTool: async () => 'unused', conversationId: 'conv-o', onCompacted: (summary, kept) => compacted.push([summary, kept]),
      },
      { apiBase: async () => fake.baseUrl, retryPolicy: () => 'never' },
    );
    expect(outcome).toMatchObject({ text: 'fits now', stopReason: 'completed' });
    expect(fake.requests.map((request) => request.body.model)).toEqual(['gpt-4o', 'gpt-4o-mini', 'gpt-4o']);
    const resent = fake.requests[2].body.messages as ApiMessage[];
    expect(resent).toHaveLength(6);
    expect(resent[0].content).toBe(`${SUMMARY_HEADER_LEAD}\n\nSummary:\nQuestions were asked.\n\nquestion 6`);
    expect(resent.at(-1)!.content).toBe('answer 11');
    expect(compacted).toEqual([['Summary:\nQuestions were asked.', 6]]);
  });
});

describe('microcompactApiMessages', () => {
  it('clears all but the newest eight results, keeping those of non-compactable tools and counting a cleared one once', () => {
    const names = ['think', 'run_command', 'read_file', 'ask_question', 'remember_session_note', 'spawn_agent', 'read_file', 'run_command', 'run_command', 'run_command', 'run_command', 'run_command'];
    const messages: ApiMessage[] = [text('user', 'go'), ...names.flatMap((name, i) => [callMsg(`c${i}`, name), result(`c${i}`, `out ${i}`)])];
    messages[4] = result('c1', CLEARED_TOOL_RESULT);
    const out = microcompactApiMessages(messages);
    const contents = out.filter((message) => message.role === 'tool').map((message) => message.content);
    expect(contents).toEqual(['out 0', CLEARED_TOOL_RESULT, CLEARED_TOOL_RESULT, 'out 3', ...names.slice(4).map((_, i) => `out ${i + 4}`)]);
    expect(readAgentRuntimeEvents()).toEqual([expect.objectContaining({ type: 'compaction', action: 'skipped', detail: 'micro-compact cleared 1 tool result(s)' })]);
    expect(microcompactApiMessages(alternating(4))).toEqual(alternating(4));
  });
});
