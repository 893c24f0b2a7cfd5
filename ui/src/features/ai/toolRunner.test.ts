import { afterEach, describe, expect, it, vi } from 'vitest';
import { defaultAgentSettings } from './agentSettings';
import { pendingCommands, resolveCommandConfirmation } from './approvalQueue';
import { readAgentRuntimeEvents } from './diagnostics';
import { clearDeniedPermissions } from './permissionEngine';
import { activityLabel, capToolOutput, createToolRunner, type ToolRunnerContext } from './toolRunner';
import type { ToolDisplayMsg } from '../../types/aiConversation';
import { eventually } from '../../test/conditionBounds';

const settings = () => ({ ...defaultAgentSettings(), deniedPatterns: ['rm'], maxOutputChars: 100 });

function runner(patch: Partial<ToolRunnerContext> = {}) {
  const cards: ToolDisplayMsg[] = [];
  const activity: Array<string | null> = [];
  const notes: string[] = [];
  const run = createToolRunner({
    conversationId: 'conv-runner',
    agentMode: true,
    agentTarget: { sessionId: 's1', hostLabel: 'box', cwdHint: '/srv/app' },
    addCard: (card) => cards.push(card),
    setCurrentActivity: (label) => activity.push(label),
    appendSessionMemory: (line) => notes.push(line),
    settings,
    ...patch,
  });
  return { run, cards, activity, notes };
}

afterEach(() => {
  clearDeniedPermissions('conv-runner');
  localStorage.clear();
});

describe('createToolRunner', () => {
  it('answers a cancelled session at once and a failed validation with its text', async () => {
    const stopped = new AbortController();
    stopped.abort();
    expect(await runner({ abortSignal: stopped.signal }).run('run_command', { command: 'ls' })).toBe('Error: Session cancelled.');
    const { run, notes } = runner();
    const answer = await run('glob_files', { pattern: '   ' });
    expect(answer).toMatch(/^Error: /);
    expect(notes).toEqual([`[glob_files] ${answer}`]);
  });

  it('denies by the engine, logs the decision, and denies the same call again at once', async () => {
    const { run, activity } = runner();
    expect(await run('Bash', { command: 'ls; rm -rf x' })).toBe('Error: Command matches a deny rule.');
    expect(await run('run_command', { command: 'ls; rm -rf x' })).toBe('Error: This exact tool call was already denied in this conversation.');
    expect(activity.slice(0, 2)).toEqual(['Running: ls; rm -rf x', null]);
    const events = readAgentRuntimeEvents().filter((event) => event.conversationId === 'conv-runner');
    expect(events.map((event) => [event.type, 'toolName' in event ? event.toolName : '', 'action' in event ? event.action : 'status' in event ? event.status : ''])).toEqual([
      ['permission', 'Bash', 'deny'],
      ['tool', 'Bash', 'error'],
      ['permission', 'Bash', 'deny'],
      ['tool', 'Bash', 'error'],
    ]);
  });

  it('lets a handler answer before the engine, and says when no tool of the mode takes the call', async () => {
    const { run } = runner({ handlers: [async (name) => (name === 'think' ? 'noted' : undefined)] });
    expect(await run('think', { thought: 'x' })).toBe('noted');
    expect(await run('TaskList', {})).toBe('Tool TaskList not available in current mode.');
    expect(await runner({ agentTarget: null }).run('read_file', { file_path: '/srv/app/a' })).toBe('Tool read_file not available in current mode.');
  });

  it('answers the utility tools before the engine, and streams a verbose note of each call but TodoWrite', async () => {
    const chunks: string[] = [];
    const { run } = runner({ appendVerboseChunk: (chunk) => chunks.push(chunk) });
    expect(await run('think', { thought: 'x'.repeat(450) })).toBe('x'.repeat(450));
    expect(chunks).toEqual([`\n\`\`\`tool-verbose\n[think]\nInput: {\n  "thought": "${'x'.repeat(450)}"\n}\nOutput: ${'x'.repeat(400)}…\n\`\`\`\n`]);
    expect(readAgentRuntimeEvents().filter((event) => event.type === 'permission' && event.conversationId === 'conv-runner')).toEqual([]);
  });

  it('asks before an MCP call outside agent mode, naming the server and the tool, and remembers a refusal', async () => {
    const { run } = runner({ agentMode: false, handlers: [async (name) => (name === 'mcp_call' ? 'mcp answered' : undefined)] });
    const first = run('mcp_call', { server: 'docs', tool: 'search', arguments: {} });
    await eventually(() => expect(pendingCommands().map((card) => card.command)).toEqual(['MCP tool search on server docs']));
    resolveCommandConfirmation(pendingCommands()[0].id, true);
    expect(await first).toBe('mcp answered');

    const second = run('mcp_call', { server: 'docs', tool: 'drop', arguments: {} });
    await eventually(() => expect(pendingCommands()).toHaveLength(1));
    resolveCommandConfirmation(pendingCommands()[0].id, false);
    expect(await second).toBe('User cancelled the operation.');
    expect(await run('mcp_call', { server: 'docs', tool: 'drop', arguments: {} })).toBe('Error: This exact tool call was already denied in this conversation.');
  });

  it('refuses ask-mode commands without a terminal, and writers with one, on an error card', async () => {
    const none = runner({ agentTarget: null, agentMode: false });
    expect(await none.run('run_command', { command: 'ls' })).toBe('Tool run_command is not available because no connected terminal session matches this context.');
    const ask = runner({ agentTarget: null, agentMode: false, askCommandTarget: { sessionId: 's2', hostLabel: 'box' } });
    expect(await ask.run('run_command', { command: 'cat a > b' })).toMatch(/^Error: This command is blocked in Ask mode\./);
    expect(ask.cards.map((card) => [card.status, card.sessionId])).toEqual([['error', 's2']]);
  });
});

describe('runner texts', () => {
  it('cuts an output over the ceiling around the count of what it left out', () => {
    expect(capToolOutput('abcdefghij', 4)).toBe('ab\n\n... [6 chars truncated] ...\n\nij');
    expect(capToolOutput('abc', 4)).toBe('abc');
  });

  it.each([
    ['run_command', { description: 'list the folder', command: 'ls' }, 'Running: list the folder'],
    ['run_command', {}, 'Running command…'],
    ['read_file', { file_path: '/srv/app/index.ts' }, 'Reading: index.ts'],
    ['list_directory', { path: '/srv/app/' }, 'Listing: app'],
    ['grep_files', { pattern: 'TODO' }, 'Grep: TODO'],
    ['spawn_agent', { prompt: 'check the logs' }, 'Sub-agent: check the logs…'],
    ['mcp_call', { server: 'docs', tool: 'search' }, 'MCP: docs/search'],
    ['ListMcpResources', {}, 'ListMcpResources…'],
  ])('activity of %s %j', (name, input, label) => {
    expect(activityLabel(name, input)).toBe(label);
  });
});

describe('the time-out a command gets on the host', () => {
  afterEach(() => {
    delete (window as { api?: unknown }).api;
  });

  it.each([
    ['no timeout from the model: the 300 s setting', undefined, 300, 300000],
    ['no timeout from the model: the 30 s setting', undefined, 30, 30000],
    ["the model's timeout given as text", '5000', 120, 5000],
    ["the model's timeout under a second counts as none", 500, 45, 45000],
  ])('%s', async (_name, timeout, commandTimeoutSec, expected) => {
    // The host's side of the exec: only the limit it is handed matters here.
    const exec = vi.fn(async (_request: { command: string; timeoutMs: number }) => ({ stdout: 'done\n__VANTREL_CWD__:0:/srv/app\n', stderr: '', code: 0 }));
    Object.assign(window, { api: { ssh: { execTool: exec } } });
    const { run } = runner({ settings: () => ({ ...settings(), commandTimeoutSec }) });
    await run('run_command', { command: 'ls', ...(timeout === undefined ? {} : { timeout }) });
    const commandRuns = exec.mock.calls.filter(([request]) => /\bls\b/.test(request.command));
    expect(commandRuns.map(([request]) => request.timeoutMs)).toEqual([expected]);
  });
});

