import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { completionBody, type FakeProvider } from '../../../../../tests/fakes/fake_provider.mjs';
import { withFakeProviderPage } from '../../../test/fakeProviderPage';
import type { DisplayMsg, ToolDisplayMsg } from '../../../types/aiConversation';
import { estimateMessageTokens } from '../contextBudget';
import { readAgentRuntimeEvents } from '../diagnostics';
import { readCompactionCircuitBreakerState, resetCompactionCircuitBreakers, setCompactionFailures } from './breaker';
import { compactConversation, compactionSplitIndex, compactionThresholdTokens, needsCompaction, postCompactCleanup } from './displayCompaction';

const page = withFakeProviderPage();
let fake: FakeProvider;
beforeAll(() => {
  fake = page();
});
beforeEach(() => resetCompactionCircuitBreakers());

const user = (content: string): DisplayMsg => ({ kind: 'user', content });
const plain = (content: string): DisplayMsg => ({ kind: 'assistant', content });
const calling = (id: string, name = 'run_command'): DisplayMsg => ({ kind: 'assistant', content: '', toolCalls: [{ id, name, input: {} }] });
const card = (id: string, toolName = 'run_command', extra: Partial<ToolDisplayMsg> = {}): DisplayMsg => ({ kind: 'tool', command: toolName, output: 'out', status: 'approved', toolCallId: id, toolName, ...extra });
/** Plain text of `tokens` estimated tokens. */
const sized = (tokens: number) => user('abcd'.repeat(tokens));
const total = (entries: DisplayMsg[]) => entries.reduce((sum, entry) => sum + estimateMessageTokens(entry), 0);

describe('needsCompaction', () => {
  // gpt-4o has a window of 128000 tokens, gpt-4 one of 8192.
  it.each([
    ['gpt-4o', 0, 95000],
    ['gpt-4o', 50, 64000],
    ['gpt-4o', 150, 126720],
    ['gpt-4', 0, 6144],
    ['gpt-4', 50, 4096],
    ['gpt-4', 150, 8110],
  ])('%s at %s percent compacts above %s tokens', (model, pct, threshold) => {
    expect(Math.floor(compactionThresholdTokens(model === 'gpt-4' ? 8192 : 128000, pct))).toBe(threshold);
    const at = [sized(threshold - 10), sized(10)];
    expect(total(at)).toBe(threshold);
    expect(needsCompaction(at, pct, model)).toBe(false);
    expect(needsCompaction([...at, sized(1)], pct, model)).toBe(true);
  });

  it('a small window keeps a positive threshold where the fixed reserve would go below zero', () => {
    expect(compactionThresholdTokens(16385)).toBe(12288);
    expect(needsCompaction([sized(10)], 0, 'gpt-4')).toBe(false);
  });

  it('counts an 80000-token window without a model', () => {
    expect(needsCompaction([sized(47000)])).toBe(false);
    expect(needsCompaction([sized(47001)])).toBe(true);
  });
});

describe('the split point', () => {
  const turns = (count: number) => Array.from({ length: count }, (_, i) => (i % 2 ? plain(`a${i}`) : user(`u${i}`)));

  it('keeps the newest six entries of a plain conversation', () => {
    expect(compactionSplitIndex(turns(20))).toBe(14);
  });

  it('an early read_file card pulls the split back to the first turn start after its batch', () => {
    const entries = [user('start'), calling('r1', 'read_file'), card('r1', 'read_file'), card('r2', 'read_file'), plain('read it'), ...turns(40)];
    expect(compactionSplitIndex(entries)).toBe(4);
  });

  it('a split on a tool card moves past the whole batch to the next user entry', () => {
    const entries = [...turns(10), calling('c1'), card('c1'), card('c2'), card('c3'), calling('c4'), card('c4'), user('next'), plain('ok'), user('again')];
    // Seven from the end lands on the second card of the batch.
    expect(compactionSplitIndex(entries.slice(0, 16))).toBe(16);
    expect(compactionSplitIndex(entries)).toBe(16);
  });
});

describe('postCompactCleanup', () => {
  it('drops a dangling card and merges neighbouring users', () => {
    const compaction: DisplayMsg = { kind: 'compaction', summary: 's', omittedCount: 3 };
    expect(postCompactCleanup([compaction, card('gone'), user('one'), user('two')])).toEqual([compaction, { kind: 'user', content: 'one\ntwo' }]);
  });

  it('drops blank assistant entries and leading cards, keeps cards without an id, merges assistant tool calls', () => {
    const loose: DisplayMsg = { kind: 'tool', command: 'ls', output: 'x', status: 'approved' };
    const cleaned = postCompactCleanup([loose, card('c1'), user('go'), plain('  '), { kind: 'assistant', content: 'a', toolCalls: [{ id: 'c1', name: 'run_command', input: {} }] }, calling('c2'), card('c1'), card('c2'), loose]);
    expect(cleaned).toEqual([
      user('go'),
      { kind: 'assistant', content: 'a\n', toolCalls: [{ id: 'c1', name: 'run_command', input: {} }, { id: 'c2', name: 'run_command', input: {} }] },
      card('c1'),
      card('c2'),
      loose,
    ]);
  });
});

describe('compactConversation against the fake provider', () => {
  const longConversation = () => [
    user('read the config'),
    calling('r1', 'read_file'),
    card('r1', 'read_file', { toolInput: { file_path: '/etc/app.conf' }, output: 'port=1' }),
    plain('It listens on port 1.'),
    ...Array.from({ length: 30 }, (_, i) => (i % 2 ? plain(`answer ${i} ${'abcd'.repeat(3000)}`) : user(`question ${i}`))),
  ];

  it('replaces the summarised part by one compaction entry with the files read there', async () => {
    fake.script({ body: completionBody('<summary>The config was read.</summary>') });
    const activity: Array<string | null> = [];
    const entries = longConversation();
    const compacted = await compactConversation(entries, { provider: 'openai', apiKey: 'k', compactionModelId: 'gpt-4', conversationId: 'c-1', setCurrentActivity: (label) => activity.push(label) });
    expect(activity).toEqual(['Compacting conversation…', null]);
    expect(compacted![0]).toMatchObject({
      kind: 'compaction',
      omittedCount: 3,
      triggerReason: 'token-buffer:13000',
      sourceProvider: 'openai',
      summary: 'Summary:\nThe config was read.\n\n---\nRecently accessed files (re-injected post-compaction):\n\n### /etc/app.conf\n```\nport=1\n```',
    });
    expect(compacted!.slice(1)).toEqual(entries.slice(3));
    expect(readAgentRuntimeEvents()).toEqual([expect.objectContaining({ type: 'compaction', action: 'success', conversationId: 'c-1', detail: 'omitted=3;provider=openai;reinjectedFiles=1' })]);
  });

  it('marks a percentage threshold, and leaves a conversation under it alone', async () => {
    expect(await compactConversation(longConversation(), { provider: 'openai', apiKey: 'k', compactionModelId: 'gpt-4o' })).toBeNull();
    fake.script({ body: completionBody('short') });
    const compacted = await compactConversation(longConversation(), { provider: 'openai', apiKey: 'k', compactionModelId: 'gpt-4o', thresholdPct: 10 });
    expect(compacted![0]).toMatchObject({ triggerReason: 'threshold-pct:10' });
  });

  it('three failed summaries of anthropic (never asked) open the breaker, which then skips', async () => {
    for (let i = 1; i <= 3; i++) {
      expect(await compactConversation(longConversation(), { provider: 'anthropic', apiKey: 'k', compactionModelId: 'gpt-4', conversationId: 'c-2' })).toBeNull();
      expect(readCompactionCircuitBreakerState('c-2')).toEqual({ active: i >= 3, consecutiveFailures: i, threshold: 3 });
    }
    expect(await compactConversation(longConversation(), { provider: 'openai', apiKey: 'k', compactionModelId: 'gpt-4', conversationId: 'c-2' })).toBeNull();
    expect(fake.requests).toHaveLength(0);
    const actions = readAgentRuntimeEvents().map((event) => (event.type === 'compaction' ? `${event.action}:${event.detail}` : ''));
    expect(actions).toEqual([...Array(3).fill('failed:provider=anthropic'), 'skipped:circuit breaker active']);
    resetCompactionCircuitBreakers('c-2');
    expect(readCompactionCircuitBreakerState('c-2').active).toBe(false);
  });

  it('a success closes the count again; an empty answer is retried without the oldest ten entries', async () => {
    setCompactionFailures('c-3', 2);
    const entries = [...Array.from({ length: 24 }, (_, i) => (i % 2 ? plain(`a${i}`) : user(`q${i}`))), user('abcd'.repeat(7000)), plain('done')];
    fake.script({ body: completionBody('') }, { body: completionBody('second try') });
    const compacted = await compactConversation(entries, { provider: 'openai', apiKey: 'k', compactionModelId: 'gpt-4', conversationId: 'c-3' });
    expect(compacted![0]).toMatchObject({ summary: 'second try', omittedCount: 20 });
    expect(fake.requests[1].body.messages[1].content).not.toContain('User: q0');
    expect(fake.requests[1].body.messages[1].content).toContain('User: q10');
    expect(readCompactionCircuitBreakerState('c-3').consecutiveFailures).toBe(0);
  });
});
