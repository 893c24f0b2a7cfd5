import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { completionBody, type FakeProvider } from '../../../../../tests/fakes/fake_provider.mjs';
import { withFakeProviderPage } from '../../../test/fakeProviderPage';
import type { DisplayMsg } from '../../../types/aiConversation';
import { resetCompactionCircuitBreakers } from '../compaction/breaker';
import { buildSlashCommands } from './buildSlashCommands';
import { panelRecord, runCommand, testServices } from './slashTestContext';

const page = withFakeProviderPage();
let fake: FakeProvider;
beforeAll(() => {
  fake = page();
});
beforeEach(() => resetCompactionCircuitBreakers());

/** Questions and long answers of about `tokens` estimated tokens each. */
const conversation = (turns: number, tokens: number): DisplayMsg[] =>
  Array.from({ length: turns * 2 }, (_, i): DisplayMsg => (i % 2 ? { kind: 'assistant', content: `answer ${i} ${'abcd'.repeat(tokens)}` } : { kind: 'user', content: `question ${i}` }));

async function compact(messages: DisplayMsg[], argument = '', keyed = true) {
  const record = panelRecord({ provider: 'openai', modelId: 'gpt-4', apiKeys: keyed ? { openai: 'k' } : {}, displayMsgs: messages });
  await runCommand(buildSlashCommands(record.context, testServices(record)), '/compact', argument);
  return record;
}

describe('/compact', () => {
  it('with three messages changes nothing', async () => {
    const record = await compact(conversation(2, 1).slice(0, 3));
    expect(record.messages).toHaveLength(4);
    expect(record.lastReply()).toBe('Not enough messages to compact yet.');
    expect(fake.requests).toHaveLength(0);
  });

  it('without a key for the provider', async () => {
    const record = await compact(conversation(2, 1), '', false);
    expect(record.lastReply()).toBe('No API key configured — cannot compact.');
  });

  it('measures against the fixed 80000-token window, not the chosen model’s smaller one', async () => {
    const record = await compact(conversation(10, 2000));
    expect(fake.requests).toHaveLength(0);
    expect(record.lastReply()).toBe('Compaction skipped — conversation is short enough or the summary call failed.');
  });

  it('replaces a long conversation by its summary, passing the instructions, and stores it', async () => {
    fake.script({ body: completionBody('<summary>They talked.</summary>') });
    const messages = conversation(20, 3000);
    const record = await compact(messages, 'keep the file list');
    expect(fake.requests[0].body.messages[0].content).toContain('keep the file list');
    expect(record.messages[0]).toMatchObject({ kind: 'compaction', summary: 'Summary:\nThey talked.' });
    expect(record.messages.length).toBeLessThan(messages.length);
    expect(record.calls).toEqual([`upsertConversation:${record.messages.length - 1}`]);
    expect(record.lastReply()).toBe('Compacted 40 messages into summary.');
  });

  it('a failed summary call is a skip', async () => {
    fake.script({ status: 500, body: { error: { message: 'down' } } }, { status: 500, body: { error: { message: 'down' } } }, { status: 500, body: { error: { message: 'down' } } });
    const record = await compact(conversation(20, 3000));
    expect(record.lastReply()).toBe('Compaction skipped — conversation is short enough or the summary call failed.');
    expect(record.messages).toHaveLength(41);
  });
});
