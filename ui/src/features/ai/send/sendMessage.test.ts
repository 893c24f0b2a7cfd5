import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { completionBody, textEvents, toolCallEvents, type FakeReply } from '../../../../../tests/fakes/fake_provider.mjs';
import { newPaneState } from '../../../model/paneRecords';
import { shellHostsAt } from '../../../test/localShellHost';
import { eventually } from '../../../test/conditionBounds';
import { withFakeProviderPage } from '../../../test/fakeProviderPage';
import type { DisplayMsg } from '../../../types/aiConversation';
import type { AiRuntimeApi, VantrelApi } from '../../../types/api';
import { defaultAgentSettings, saveAgentSettings, type AgentSettings } from '../agentSettings';
import { appendDisplayMsg, appendToolMsgAfterLastAssistant, updateLastAssistant } from '../conversation';
import type { TodoListItem } from '../todoWrite';
import type { PaneView } from '../toolTargets';
import type { Clock } from '../turn/clock';
import { createAiRuntime } from '../turn/turnRuntime';
import { RECOVERY_LIMIT_NOTICE } from './continuationLoop';
import { clearProjectContextCache, PROJECT_CONTEXT_COMMAND } from './projectContext';
import { noApiKeyText, sendMessage } from './sendMessage';
import type { SendParams } from './sendTypes';

const fake = withFakeProviderPage();
const instant: Clock = { now: () => Date.now(), schedule: (fn) => (queueMicrotask(fn), () => undefined) };

let root = '';
beforeAll(() => {
  root = mkdtempSync(join(tmpdir(), 'send-message-'));
  writeFileSync(join(root, 'AGENTS.md'), 'Restart with systemctl, never kill.');
  (window.api as VantrelApi).ssh = { exec: async () => ({}), execTool: async () => ({}) } as unknown as VantrelApi['ssh'];
});
afterAll(() => rmSync(root, { recursive: true, force: true }));

let runtime: AiRuntimeApi;
let ran: { command: string }[];
beforeEach(() => {
  runtime = createAiRuntime({ aiKeys: { get: async () => 'sk-send', set: async () => null }, ai: {} as never }, { apiBase: async () => fake().baseUrl, clock: instant, random: () => 0.5 });
  ran = shellHostsAt({ 's-1': root });
  clearProjectContextCache('s-1');
});
afterEach(() => vi.restoreAllMocks());

const view: PaneView = {
  panes: { p1: { ...newPaneState(), kind: 'terminal', status: 'connected', sessionId: 's-1', hostId: 'h-1', sessionTitle: 'web-1' } },
  focusedPaneId: 'p1',
  hosts: [],
};

const settings = (patch: Partial<AgentSettings>) => saveAgentSettings({ ...defaultAgentSettings(), ...patch });

/** A panel that keeps the send's reports in plain fields. */
function panel(patch: Partial<SendParams> = {}) {
  const state = {
    displayMsgs: [] as DisplayMsg[],
    loading: false,
    loadingSeen: false,
    error: null as string | null,
    todos: [] as TodoListItem[],
    conversations: new Map<string, DisplayMsg[]>(),
    titles: new Map<string, string>(),
    controller: null as AbortController | null,
    draftResets: 0,
  };
  const params: SendParams = {
    input: 'check nginx',
    attachments: [],
    provider: 'openai',
    modelId: 'gpt-4o',
    apiKeys: { openai: 'sk-send' },
    chatMode: 'chat',
    loading: false,
    activeConversationId: null,
    displayMsgs: [],
    setLoading: (loading) => {
      state.loading = loading;
      state.loadingSeen ||= loading;
    },
    setError: (error) => (state.error = error),
    setDisplayMsgs: (next) => (state.displayMsgs = typeof next === 'function' ? next(state.displayMsgs) : next),
    setTodoItems: (items) => (state.todos = items),
    setCurrentActivity: () => undefined,
    resolveInjectedContext: async () => ({ injectedContext: '', contextLabels: [] }),
    upsertConversation: (messages, id) => {
      const key = id ?? `conv-${state.conversations.size + 1}`;
      state.conversations.set(key, messages);
      return key;
    },
    updateConversationTitle: (id, title) => state.titles.set(id, title),
    resetDraftState: () => (state.draftResets += 1),
    appendEmptyAssistantMessage: () => (state.displayMsgs = appendDisplayMsg(state.displayMsgs, { kind: 'assistant', content: '' })),
    appendAssistantChunk: (chunk) => (state.displayMsgs = updateLastAssistant(state.displayMsgs, (content) => content + chunk)),
    setAbortController: (controller) => (state.controller = controller),
    executors: { addCard: (card) => (state.displayMsgs = appendToolMsgAfterLastAssistant(state.displayMsgs, card)) },
    getSessionMemory: () => [],
    appendSessionMemory: () => undefined,
    askQuestion: async () => '',
    ...patch,
  };
  const notices: string[] = [];
  const send = (more: Partial<SendParams> = {}) => sendMessage({ ...params, ...more }, { runtime, paneView: () => view, notify: async () => void notices.push('Task completed.') });
  return { state, params, send, notices };
}

const reply = (text: string): FakeReply => ({ events: textEvents([text]) });
const title = (text: string): FakeReply => ({ body: completionBody(text) });
const shown = (list: DisplayMsg[]) => list.map((entry) => `${entry.kind}: ${entry.kind === 'tool' ? entry.command : entry.kind === 'compaction' ? entry.summary : entry.content}`);
const systemOf = (index: number) => String(fake().requests[index].body.messages[0].content);
const turnRequests = () => fake().requests.filter((request) => request.body.stream);

describe('sendMessage: what starts a request', () => {
  it.each([
    ['an empty text without attachments', { input: '   ' }],
    ['a request already running', { loading: true }],
    ['no provider chosen', { provider: null }],
  ])('does nothing for %s', async (_, patch: Partial<SendParams>) => {
    const { state, send } = panel();
    await send(patch);
    expect(state.loadingSeen).toBe(false);
    expect(state.displayMsgs).toEqual([]);
    expect(fake().requests).toEqual([]);
  });

  it.each([
    ['openai', 'No API key configured for Openai. Add it in **Settings → AI → API Keys**.'],
    ['openrouter', 'No API key configured for Openrouter. Add it in **Settings → AI → API Keys**.'],
  ] as const)('answers a send to %s without its key with the no-key text', async (provider, text) => {
    expect(noApiKeyText(provider)).toBe(text);
    const { state, send } = panel({ apiKeys: {} });
    await send({ provider });
    expect(shown(state.displayMsgs)).toEqual([`assistant: ${text}`]);
    expect(state.loadingSeen).toBe(false);
    expect(fake().requests).toEqual([]);
  });
});

describe('sendMessage: a chat request', () => {
  it('streams the reply into the list, stores the conversation, starts the title and ends the loading', async () => {
    fake().script({ events: textEvents(['nginx ', 'is up.']) }, title('Nginx status'));
    const { state, send } = panel();
    await send();
    expect(shown(state.displayMsgs)).toEqual(['user: check nginx', 'assistant: nginx is up.']);
    expect(shown(state.conversations.get('conv-1') ?? [])).toEqual(['user: check nginx', 'assistant: nginx is up.']);
    expect(state).toMatchObject({ loading: false, loadingSeen: true, error: null, controller: null, draftResets: 1 });
    await eventually(() => expect(state.titles.get('conv-1')).toBe('Nginx status'));
    expect(String(fake().requests[1].body.messages[0].content)).toContain('check nginx');
  });

  it('keeps the newest 300 entries of a full conversation, in the list and the stored copy', async () => {
    fake().script(reply('the newest reply'));
    const full = Array.from({ length: 300 }, (_, i): DisplayMsg => ({ id: `e${i}`, kind: i % 2 ? 'assistant' : 'user', content: `entry ${i}` }));
    const { state, send } = panel();
    await send({ displayMsgs: full, activeConversationId: 'conv-1' });
    for (const list of [state.displayMsgs, state.conversations.get('conv-1') ?? []]) {
      expect(list).toHaveLength(300);
      expect(shown(list.slice(0, 1))).toEqual(['user: entry 2']);
      expect(shown(list.slice(-2))).toEqual(['user: check nginx', 'assistant: the newest reply']);
    }
  });

  it('shows the mapped error of a failed turn and removes the empty streaming entry', async () => {
    fake().script({ status: 401, body: { error: { message: 'bad key' } } });
    const { state, send } = panel();
    await send();
    expect(shown(state.displayMsgs)).toEqual(['user: check nginx']);
    expect(state.error).toBeTruthy();
    expect(state.loading).toBe(false);
  });

  it('removes the empty streaming entry and shows no error when the first turn is aborted', async () => {
    fake().script({ events: textEvents(['one ', 'two ', 'three']), stallAfter: 1 });
    const { state, send } = panel();
    const sending = send();
    await eventually(() => expect(state.displayMsgs.at(-1)).toMatchObject({ kind: 'assistant', content: 'one ' }));
    state.controller?.abort();
    await sending;
    await fake().waitForClientClose(0);
    expect(state.error).toBeNull();
    expect(state.loading).toBe(false);
    expect(shown(state.displayMsgs)).toEqual(['user: check nginx', 'assistant: one ']);
    expect(state.titles.size).toBe(0);
  });

  it('an abort before any text leaves the user entry alone', async () => {
    fake().script({ events: textEvents(['late']), headDelayMs: 60000 });
    const { state, send } = panel();
    const sending = send();
    await fake().waitForRequests(1);
    state.controller?.abort();
    await sending;
    await fake().waitForClientClose(0);
    expect(shown(state.displayMsgs)).toEqual(['user: check nginx']);
    expect(state.error).toBeNull();
  });
});

describe('sendMessage: agent mode keeps going', () => {
  it.each([
    ['a final answer stops after the first turn', ['The fix is implemented and verified.'], 1, null],
    ['an announced action gets at most two recovery turns', ["I'll now run the tests.", 'Let me check the logs next.', 'I will look again.'], 3, RECOVERY_LIMIT_NOTICE],
    ['a recovery turn that ends with a result stops', ["I'll now run the tests.", 'Tests passed; done.'], 2, null],
  ])('%s', async (_, answers, turns, notice) => {
    settings({ maxIterations: 10 });
    fake().script(...answers.map(reply), title('Tests'));
    const { state, send } = panel({ chatMode: 'agent' });
    await send();
    expect(turnRequests()).toHaveLength(turns);
    const texts = state.displayMsgs.filter((entry) => entry.kind === 'assistant').map((entry) => entry.content);
    expect(texts).toEqual(notice ? [...answers, notice] : answers);
    if (turns > 1) expect(systemOf(1)).toContain('Follow-up: Your last response looked like an intent to keep working, not a final result.');
    await eventually(() => expect(state.titles.get('conv-1')).toBe('Tests'));
  });

  it('with maxIterations 1 appends the safety-ceiling notice instead of starting a turn', async () => {
    settings({ maxIterations: 1 });
    fake().script(reply("I'll restart nginx now."), title('Restart'));
    const { state, send } = panel({ chatMode: 'agent' });
    await send();
    expect(turnRequests()).toHaveLength(1);
    expect(state.displayMsgs.at(-1)).toEqual({
      kind: 'assistant',
      content: 'Stopped because the configured safety ceiling (1 turns) was reached before the agent produced a verifiable final result. Send another message to continue from here.',
    });
    expect(state.conversations.get('conv-1')?.at(-1)).toEqual(state.displayMsgs.at(-1));
    await eventually(() => expect(state.titles.size).toBe(1));
  });

  it('follows up on open todo items and names them in the ceiling notice', async () => {
    settings({ maxIterations: 3, enableTodoPlanning: true });
    const todos = { todos: [{ content: 'Back up the config', status: 'completed', activeForm: 'Backing up' }, { content: 'Reload nginx', status: 'in_progress', activeForm: 'Reloading nginx' }] };
    fake().script(
      { events: toolCallEvents([{ index: 0, id: 'todo-1', name: 'TodoWrite', arguments: JSON.stringify(todos) }]) },
      reply('Config backed up.'),
      reply("I'll reload nginx now."),
      title('Nginx'),
    );
    const { state, send } = panel({ chatMode: 'agent' });
    await send();
    expect(turnRequests()).toHaveLength(3);
    expect(systemOf(2)).toContain('Follow-up: You stopped but these todo items are still incomplete:\n  1. Reload nginx\nContinue working now.');
    expect(state.displayMsgs.at(-1)).toMatchObject({
      content: 'Stopped because the configured safety ceiling (3 turns) was reached before these tasks were finished:\n  - Reload nginx\n\nSend another message to continue from here.',
    });
    await eventually(() => expect(state.titles.size).toBe(1));
  });
});

describe('sendMessage: after the turns', () => {
  it.each([
    ['agent', true, 1],
    ['agent', false, 0],
    ['ask', true, 0],
  ] as const)('in %s mode with the notice setting %s shows %i completion notices', async (chatMode, notifyOnComplete, count) => {
    settings({ notifyOnComplete });
    fake().script(reply('All done.'), title('Done'));
    const { state, send, notices } = panel({ chatMode });
    await send();
    expect(notices).toHaveLength(count);
    await eventually(() => expect(state.titles.size).toBe(1));
  });

  it("labels a follow-up turn's tool batch on the reply that called it", async () => {
    settings({ maxIterations: 10 });
    const sideCall = (request: { body: { messages: { content: unknown }[] } }): FakeReply =>
      String(request.body.messages[0].content).startsWith('Write a label') ? { body: completionBody('Listed home folder') } : title('Home');
    fake().script(
      reply("I'll list the folder."),
      { events: toolCallEvents([{ index: 0, id: 'ls-1', name: 'run_command', arguments: '{"command":"ls"}' }]) },
      reply('Listed it; done.'),
      sideCall,
      sideCall,
    );
    const { state, send } = panel({ chatMode: 'agent' });
    await send();
    await eventually(() => expect(state.displayMsgs.find((entry) => entry.kind === 'assistant' && entry.toolBatchSummary)).toMatchObject({ toolBatchSummary: 'Listed home folder' }));
    const labelled = state.displayMsgs.findIndex((entry) => entry.kind === 'assistant' && entry.toolBatchSummary);
    expect(state.displayMsgs[labelled + 1]).toMatchObject({ kind: 'tool', command: 'ls', toolCallId: 'ls-1' });
    await eventually(() => expect(state.titles.get('conv-1')).toBe('Home'));
  });
});

describe('sendMessage: the request context', () => {
  it.each([
    ['chat', [], ['read_file', 'run_command']],
    ['ask', ['read_file', 'list_directory', 'run_command'], ['write_file', 'spawn_agent']],
    ['agent', ['read_file', 'write_file', 'run_command', 'spawn_agent'], []],
  ] as const)('%s mode offers the tools of its targets on the focused terminal', async (chatMode, offered, withheld) => {
    fake().script(reply('Done.'), title('Tools'));
    const { state, send } = panel({ chatMode });
    await send();
    const names: string[] = (turnRequests()[0].body.tools ?? []).map((tool: { function: { name: string } }) => tool.function.name);
    for (const name of offered) expect(names).toContain(name);
    for (const name of withheld) expect(names).not.toContain(name);
    await eventually(() => expect(state.titles.size).toBe(1));
  });

  it('fetches the project instructions once per session and puts them into every turn of the conversation', async () => {
    settings({ maxIterations: 10 });
    fake().script(reply('Done, nginx restarted.'), title('Nginx'), reply('Done again.'));
    const { state, send } = panel({ chatMode: 'agent' });
    await send();
    await eventually(() => expect(state.titles.size).toBe(1));
    await send({ activeConversationId: 'conv-1', displayMsgs: state.displayMsgs, input: 'once more' });
    expect(ran.filter((call) => call.command === PROJECT_CONTEXT_COMMAND)).toHaveLength(1);
    const turns = turnRequests();
    expect(turns).toHaveLength(2);
    for (const turn of turns) expect(String(turn.body.messages[0].content)).toContain('Restart with systemctl, never kill.');
    expect(String(turns[0].body.messages[0].content)).toContain(`Home directory: ${root}`);
  });
});
