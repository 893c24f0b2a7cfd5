import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startFakeMcp, type FakeMcp } from '../../../../../tests/fakes/fake_mcp.mjs';
import { completionBody } from '../../../../../tests/fakes/fake_provider.mjs';
import { nodeTransport } from '../../../../../tests/fakes/node_transport.mjs';
import { mcpCall } from '../../../services/mcpCall';
import { withFakeProviderPage } from '../../../test/fakeProviderPage';
import type { AiFetchRequest, FetchUrlReply, McpCallRequest, VantrelApi } from '../../../types/api';
import type { PendingQuestion, SubAgentRequest } from '../../../types/aiRuntime';
import { defaultAgentSettings, type McpServer } from '../agentSettings';
import { invalidateMcpToolCache } from '../mcpClient';
import { handleUtilityTool, subAgentRequest, type UtilityToolDeps } from './utilityHandler';
import { searchText } from './webTools';

const fake = withFakeProviderPage();
let mcp: FakeMcp;
let page: FetchUrlReply = { text: 'Served text.', truncated: false };
beforeAll(async () => {
  mcp = await startFakeMcp({
    tools: [{ name: 'echo', inputSchema: { type: 'object', required: ['text'] }, call: (args) => ({ content: [{ type: 'text', text: String(args.text) }] }) }, { name: 'silent', call: () => ({ content: [] }) }],
    resources: [{ uri: 'mem://notes', name: 'Notes', text: 'remember this' }],
  });
});
afterAll(async () => {
  await mcp.close();
});
beforeEach(() => {
  invalidateMcpToolCache();
  page = { text: 'Served text.', truncated: false };
  const provider = window.api.ai;
  window.api = {
    ai: {
      ...provider,
      // The backend's bridge as it posts to the provider: here Node's http client to the fake on loopback.
      fetch: async ({ url, headers, body }: AiFetchRequest) => {
        const response = await nodeTransport(url, { method: 'POST', headers: { ...headers, 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
        return { data: JSON.parse(await response.text()) };
      },
    },
    util: { mcpCall: (request: McpCallRequest) => mcpCall(request, nodeTransport), fetchUrl: async () => page, getLinterErrors: async () => ({ errors: '' }), readAgentsFile: async () => null },
  } as unknown as VantrelApi;
});

function deps(patch: Partial<UtilityToolDeps> = {}) {
  const opened: string[] = [];
  const notes: string[] = [];
  const memory: string[] = [];
  const servers: McpServer[] = [
    { id: '1', name: 'tools', url: mcp.url, enabled: true },
    { id: '2', name: 'off', url: mcp.url, enabled: false },
  ];
  const made: UtilityToolDeps = {
    openBrowserTab: (url) => opened.push(url),
    appendSessionMemory: (line) => notes.push(line),
    appendPersistentMemory: (note) => memory.push(note),
    agentCwd: () => null,
    settings: () => ({ ...defaultAgentSettings(), mcpServers: servers }),
    ...patch,
  };
  return { made, opened, notes, memory };
}
const run = (name: string, input: Record<string, unknown>, patch: Partial<UtilityToolDeps> = {}) => handleUtilityTool(name, input, deps(patch).made);

describe('the utility tools', () => {
  it.each([
    ['web_search', { query: '  ' }, 'Error: Search query is required.'],
    ['web_search', { query: 'x', allowed_domains: ['a.com'], blocked_domains: ['b.org'] }, 'Error: Cannot specify both allowed_domains and blocked_domains in the same request'],
    ['fetch_url', { url: ' ' }, 'Error: url is required.'],
    ['fetch_url', { url: 'ftp://a.com/x' }, 'Error: only http/https URLs allowed.'],
    ['remember_session_note', { note: ' ' }, 'Error: note is required.'],
    ['ask_question', { question: 'Which?' }, 'Error: ask_question is not supported in this context.'],
    ['think', { thought: '  plan it  ' }, 'plan it'],
    ['think', {}, '(thinking completed)'],
    ['mcp_call', { server: 'tools' }, 'Error: server and tool are required for mcp_call.'],
    ['mcp_call', { server: 'off', tool: 'echo' }, 'Error: MCP server "off" not found or not enabled in Settings → AI → MCP Servers.'],
    ['mcp_call', { server: 'tools', tool: 'nope' }, 'Error: Tool "nope" not found on server "tools". Available: echo, silent'],
    ['mcp_call', { server: 'tools', tool: 'echo', arguments: [] }, 'Error: mcp_call missing required arguments for "echo": text'],
    ['mcp_call', { server: 'tools', tool: 'echo', arguments: { text: 'hi' } }, 'hi'],
    ['mcp_call', { server: 'tools', tool: 'silent' }, '(no output)'],
    ['ListMcpResources', { server: 'off' }, 'Error: MCP server "off" not found or not enabled.'],
    ['ListMcpResources', {}, JSON.stringify([{ uri: 'mem://notes', name: 'Notes' }], null, 2)],
    ['ReadMcpResource', { server: 'tools' }, 'Error: server and uri are required.'],
    ['ReadMcpResource', { server: 'tools', uri: 'mem://notes' }, 'remember this'],
    ['spawn_agent', { prompt: ' ' }, 'Error: prompt is required.'],
    ['Task', { prompt: 'go' }, 'Error: spawn_agent is not supported in this context.'],
    ['read_terminal_screen', {}, 'Error: no active terminal session for read_terminal_screen.'],
    ['read_terminal_screen', {}, 'Error: terminal panel is not mounted — cannot read screen content.', { agentTarget: { sessionId: 'no-panel', hostLabel: 'box' } }],
    ['read_agents_file', {}, 'No AGENTS.md, CLAUDE.md, or .vantrel/instructions.md file found in the local app workspace.'],
    ['get_linter_errors', {}, '(no linter errors)'],
    ['run_command', { command: 'ls' }, undefined],
  ] as Array<[string, Record<string, unknown>, string | undefined, Partial<UtilityToolDeps>?]>)('%s %j answers %j', async (name, input, expected, patch = {}) => {
    expect(await run(name, input, patch)).toBe(expected);
  });

  it('answers no MCP resources without enabled servers', async () => {
    expect(await run('ListMcpResources', {}, { settings: () => defaultAgentSettings() })).toBe('No enabled MCP servers found.');
  });

  it.each([
    ['the query alone', [], [], 'q'],
    ['allowed domains joined by OR', ['a.com', 'b.org'], [], 'q site:a.com OR site:b.org'],
    ['blocked domains each left out', [], ['a.com', 'b.org'], 'q -site:a.com -site:b.org'],
  ])('searches for %s', (_, allowed, blocked, expected) => {
    expect(searchText('q', allowed, blocked)).toBe(expected);
  });

  it('opens the search results page in a browser tab and says so', async () => {
    const { made, opened } = deps();
    expect(await handleUtilityTool('web_search', { query: 'disk full', allowed_domains: ['a.com', ' '] }, made)).toBe(
      'Opened browser tab with DuckDuckGo search results for: "disk full"\n\nThe search results are visible in the browser pane. Use the fetch_url tool on specific result URLs to retrieve their content.',
    );
    expect(opened).toEqual([`https://html.duckduckgo.com/html/?q=${encodeURIComponent('disk full site:a.com')}`]);
  });

  it('fetches a page in a tab, answers its text, cuts a long one, and names a redirect', async () => {
    const { made, opened } = deps();
    expect(await handleUtilityTool('fetch_url', { url: 'https://a.com/x' }, made)).toBe('Fetched from https://a.com/x:\n\nServed text.');
    expect(opened).toEqual(['https://a.com/x']);
    page = { text: 'z'.repeat(100001), truncated: true };
    expect(await handleUtilityTool('fetch_url', { url: 'https://a.com/x' }, made)).toBe(`Fetched from https://a.com/x:\n\n${'z'.repeat(100000)}\n\n[Content truncated due to length...]`);
    page = { redirect: { statusCode: 301, originalUrl: 'https://a.com/x', redirectUrl: 'https://b.org/y' } };
    const moved = await handleUtilityTool('fetch_url', { url: 'https://a.com/x', prompt: 'the title' }, made);
    expect(moved).toMatch(/^REDIRECT DETECTED: The URL redirects to a different host\./);
    expect(moved).toContain('Status: 301 Moved Permanently');
    expect(moved).toContain('- url: "https://b.org/y"\n- prompt: "the title"');
    page = { error: 'HTTP 404' };
    expect(await handleUtilityTool('fetch_url', { url: 'https://a.com/x' }, made)).toBe('Error: HTTP 404');
  });

  it('extracts what the prompt asks with the small model of the session provider', async () => {
    fake().script({ body: completionBody('The title is Served.') });
    expect(await run('fetch_url', { url: 'https://a.com/x', prompt: 'the title' }, { provider: 'openrouter' })).toBe('The title is Served.');
    const request = fake().requests[0];
    expect([request.path, request.body.model, request.body.max_tokens]).toEqual(['/v1/or/chat/completions', 'openai/gpt-4o-mini', 4096]);
    expect(request.body.messages[1].content).toContain('CONTENT:\nServed text.\n\nUSER PROMPT:\nthe title');
    fake().script({ body: completionBody('') });
    expect(await run('fetch_url', { url: 'https://a.com/x', prompt: 'the title' })).toBe('(No information extracted for prompt: the title)');
  });

  it('keeps a note for the conversation, cut, and the whole note for the host', async () => {
    const { made, notes, memory } = deps();
    const note = `n${'x'.repeat(600)}`;
    expect(await handleUtilityTool('remember_session_note', { note }, made)).toBe('Note saved for this conversation and remembered for future sessions.');
    expect(notes).toEqual([`(remembered) ${note.slice(0, 500)}`]);
    expect(memory).toEqual([note]);
  });

  it('asks each question in turn with its options, and an abort ends the wait', async () => {
    const asked: PendingQuestion[] = [];
    const askQuestion = async (question: PendingQuestion) => {
      asked.push(question);
      return `answer ${asked.length}`;
    };
    const questions = [{ question: 'Which port?', options: [' 80 ', { label: '443' }, ''] }, { question: ' ' }, { question: 'Restart?' }];
    const answer = await run('ask_question', { questions }, { askQuestion });
    expect(JSON.parse(answer ?? '')).toEqual({ questions, answers: { 'Which port?': 'answer 1', 'Restart?': 'answer 2' } });
    expect(asked.map((entry) => [entry.question, entry.options])).toEqual([['Which port?', ['80', '443']], ['Restart?', undefined]]);
    expect(await run('ask_question', { question: 'Name?' }, { askQuestion: async () => '' })).toBe('(no answer provided)');
    const stop = new AbortController();
    const waiting = run('ask_question', { question: 'Forever?' }, { askQuestion: () => new Promise(() => {}), abortSignal: stop.signal });
    stop.abort();
    expect(await waiting).toBe('Error: Session cancelled.');
  });

  it('runs a sub-agent with its task text and mode, in the background too, and names its failure', async () => {
    const requests: SubAgentRequest[] = [];
    const spawnSubAgent = async (request: SubAgentRequest) => {
      requests.push(request);
      return 'sub-agent text';
    };
    expect(await handleUtilityTool('spawn_agent', { prompt: 'check disks', description: 'Disks', mode: 'bypass_permissions', model: 'm', cwd: 7 }, deps({ spawnSubAgent }).made, 'call-1')).toBe('sub-agent text');
    expect(requests[0]).toEqual({ task: 'Disks\n\ncheck disks', mode: 'bypass_permissions', model: 'm', toolCallId: 'call-1' });
    expect(await run('SendMessage', { prompt: 'p'.repeat(60), run_in_background: true }, { spawnSubAgent })).toBe(`Agent spawned in background to execute: ${'p'.repeat(50)}... You will be notified when it completes.`);
    expect(subAgentRequest({ prompt: 'x', mode: 'yolo' }).mode).toBe('default');
    expect(await run('spawn_agent', { prompt: 'x' }, { spawnSubAgent: async () => Promise.reject(new Error('no model')) })).toBe('Error: sub-agent failed — no model');
  });
});
