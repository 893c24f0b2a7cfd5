import { describe, expect, it } from 'vitest';
import {
  getToolByName, getToolDefsForMode, getUtilityToolDefs, isToolConcurrencySafe, isToolIdempotent, isToolMutative, validateToolInput,
  ALL_TOOLS,
} from './toolRegistry';
import { getAgentToolsForProvider, getAskToolsForProvider, getRuntimeToolRegistry, toOpenAITools } from './providerTools';

const AGENT_DEFS = [
  'list_directory', 'run_command', 'Bash', 'remove_file', 'read_file', 'Read', 'read_terminal_screen', 'glob_files', 'Glob',
  'grep_files', 'Grep', 'str_replace', 'Edit', 'write_file', 'Write', 'spawn_agent', 'Agent',
  'web_search', 'WebSearch', 'fetch_url', 'WebFetch', 'read_agents_file', 'get_linter_errors', 'remember_session_note', 'ask_question',
  'AskUserQuestion', 'think', 'TodoWrite', 'mcp_call', 'MCP', 'Sleep', 'ToolSearch', 'TaskCreate', 'TaskGet', 'TaskList', 'TaskUpdate',
  'TaskOutput', 'TaskStop', 'KillShell', 'ListMcpResources', 'ListMcpResourcesTool', 'ReadMcpResource', 'ReadMcpResourceTool',
];

const names = (tools: ReadonlyArray<{ function: { name: string } }>) => tools.map((tool) => tool.function.name);

describe('the definitions per mode', () => {
  it('agent mode offers the 43 definitions in order, each alias right after its tool', () => {
    expect(ALL_TOOLS).toHaveLength(29);
    expect(names(getAgentToolsForProvider())).toEqual(AGENT_DEFS);
  });

  it('ask mode without a terminal offers neither run_command nor Bash, with run_command both', () => {
    const runtime = (askRunCommandAvailable: boolean) =>
      names(getRuntimeToolRegistry({ provider: 'openai', chatMode: 'ask', agentSessionId: null, askFileSessionId: 's1', askRunCommandAvailable }).defs);
    const without = runtime(false);
    expect(without.slice(0, 7)).toEqual(['list_directory', 'read_file', 'Read', 'glob_files', 'Glob', 'grep_files', 'Grep']);
    expect(without).not.toContain('run_command');
    expect(without).not.toContain('Bash');
    expect(without.slice(7)).toEqual(names(toOpenAITools(getUtilityToolDefs())));
    expect(runtime(true).slice(0, 3)).toEqual(['list_directory', 'run_command', 'Bash']);
    expect(names(getAskToolsForProvider(false))).toHaveLength(7);
  });

  it.each([
    ['chat mode', { chatMode: 'chat' as const, agentSessionId: 's1', askFileSessionId: null }],
    ['no connected pane', { chatMode: 'agent' as const, agentSessionId: null, askFileSessionId: null }],
  ])('%s carries no tools', (_name, params) => {
    expect(getRuntimeToolRegistry({ provider: 'anthropic', askRunCommandAvailable: true, ...params }).defs).toEqual([]);
  });

  it('advertises parameters by their inner schema: text lists, maps, enums, optional fields', () => {
    const tools = Object.fromEntries(getAgentToolsForProvider().map((tool) => [tool.function.name, tool.function.parameters]));
    expect(tools.web_search.properties.allowed_domains).toMatchObject({ type: 'array', items: { type: 'string' } });
    expect(tools.TaskUpdate.properties.addBlocks).toMatchObject({ type: 'array', items: { type: 'string' } });
    expect(tools.TodoWrite.properties.todos).toMatchObject({ type: 'array', items: { type: 'object' } });
    expect(tools.mcp_call.properties.arguments.type).toBe('object');
    expect(tools.grep_files.properties.output_mode).toMatchObject({ type: 'string', enum: ['content', 'files_with_matches', 'count'] });
    expect(tools.run_command.properties.timeout.type).toBe('string');
    expect(tools.run_command.required).toEqual(['command']);
    expect(tools.read_file).toMatchObject({ type: 'object', required: ['file_path'], additionalProperties: false });
    for (const schema of Object.values(tools)) {
      for (const property of Object.values(schema.properties)) expect(property.description).not.toBe('');
    }
  });

  it('gives every alias the template description and the same parameters and flags', () => {
    const defs = getToolDefsForMode('agent');
    const write = defs.find((def) => def.name === 'write_file')!;
    const alias = defs.find((def) => def.name === 'Write')!;
    expect(alias).toEqual({ ...write, name: 'Write', description: 'Runtime-compatible Write tool. Maps to Vantrel write_file.' });
    expect(alias.mutative).toBe(true);
  });
});

describe('the flags', () => {
  it.each([
    ...['read_file', 'list_directory', 'glob_files', 'grep_files', 'web_search', 'fetch_url', 'think', 'ask_question', 'Sleep'].map((name) => [name, true] as const),
    ...['write_file', 'str_replace', 'run_command', 'Bash', 'remove_file', 'spawn_agent', 'TodoWrite', 'no_such_tool'].map((name) => [name, false] as const),
  ])('%s concurrency-safe: %s', (name, safe) => {
    expect(isToolConcurrencySafe(name)).toBe(safe);
  });

  it('finds the canonical tool under an alias', () => {
    expect(getToolByName('Bash')?.name).toBe('run_command');
    expect(getToolByName('KillShell')?.name).toBe('TaskStop');
    expect(isToolMutative('Write')).toBe(true);
    expect(isToolIdempotent('Read')).toBe(true);
    expect(isToolIdempotent('nothing')).toBe(false);
    expect(getToolByName('PowerShell')).toBeUndefined();
  });

  it('answers the default permission verdict', () => {
    expect(getToolByName('read_file')!.checkPermissions({}, { toolInput: {}, toolName: 'read_file' })).toEqual({
      action: 'default',
      reason: 'No tool-specific permission check.',
    });
  });
});

describe('validateToolInput', () => {
  it.each([
    ['run_command', { command: 'make', timeout: '90000' }, null],
    ['run_command', { command: 'make', timeout: 0 }, null],
    ['run_command', { command: 'make', timeout: 700000 }, 'Timeout must be between 1000 and 600000ms.'],
    ['run_command', { command: 'make', timeout: 'soon' }, 'Timeout must be between 1000 and 600000ms.'],
    ['run_command', { command: '   ' }, 'Command must not be empty.'],
    ['run_command', { command: 'ls\0x' }, 'Command must not contain null bytes.'],
    ['Bash', { command: '' }, 'Command must not be empty.'],
    ['read_file', { file_path: '' }, 'Path must not be empty.'],
    ['read_file', { file_path: '/a', offset: 0 }, 'Offset must be a positive integer (1-based).'],
    ['read_file', { file_path: '/a', offset: 1.5 }, 'Offset must be a positive integer (1-based).'],
    ['read_file', { file_path: '/a', limit: 0 }, 'Limit must be a positive integer.'],
    ['read_file', { file_path: '/a', unknown_field: 1 }, null],
    ['str_replace', { file_path: '/a', old_string: '', new_string: 'x' }, 'old_string must not be empty.'],
    ['remove_file', { file_path: '/usr/' }, 'Cannot remove critical system path: /usr'],
    ['remove_file', { file_path: '  /etc  ' }, 'Cannot remove critical system path: /etc'],
    ['remove_file', { file_path: '//etc' }, 'Cannot remove critical system path: /etc'],
    ['remove_file', { file_path: '/etc/.' }, 'Cannot remove critical system path: /etc'],
    ['remove_file', { file_path: '/usr/../etc' }, 'Cannot remove critical system path: /etc'],
    ['remove_file', { file_path: '/' }, 'Cannot remove critical system path: /'],
    ['remove_file', { file_path: '/srv/app/../etc' }, null],
    ['remove_file', { file_path: '/etc/nginx/old.conf' }, null],
    ['glob_files', { pattern: ' ' }, 'Pattern must not be empty.'],
    ['spawn_agent', { description: 'look around', prompt: ' ' }, 'Prompt must not be empty.'],
    ['fetch_url', { url: 'https://172.20.1.5/x', prompt: 'p' }, 'Fetching private/localhost URLs is not allowed: 172.20.1.5'],
    ['fetch_url', { url: 'https://172.32.0.1/x', prompt: 'p' }, null],
    ['fetch_url', { url: 'http://LOCALHOST:8080/', prompt: 'p' }, 'Fetching private/localhost URLs is not allowed: localhost'],
    ['fetch_url', { url: 'http://[::1]/', prompt: 'p' }, 'Fetching private/localhost URLs is not allowed: [::1]'],
    ['fetch_url', { url: 'http://10.1.2.3/', prompt: 'p' }, 'Fetching private/localhost URLs is not allowed: 10.1.2.3'],
    ['fetch_url', { url: 'http://[::ffff:127.0.0.1]:8080/', prompt: 'p' }, 'Fetching private/localhost URLs is not allowed: [::ffff:7f00:1]'],
    ['fetch_url', { url: 'http://[::ffff:192.168.1.9]/', prompt: 'p' }, 'Fetching private/localhost URLs is not allowed: [::ffff:c0a8:109]'],
    ['fetch_url', { url: 'http://[::]/', prompt: 'p' }, 'Fetching private/localhost URLs is not allowed: [::]'],
    ['fetch_url', { url: 'http://2130706433/', prompt: 'p' }, 'Fetching private/localhost URLs is not allowed: 127.0.0.1'],
    ['fetch_url', { url: 'ftp://example.com/f', prompt: 'p' }, 'URL must start with http:// or https://.'],
    ['web_search', { query: 'vantrel', allowed_domains: ['a.com'], blocked_domains: ['b.com'] }, 'Error: Cannot specify both allowed_domains and blocked_domains in the same request'],
    ['web_search', { query: 'vantrel', allowed_domains: ['a.com'], blocked_domains: [] }, null],
    ['ask_question', {}, 'Question must not be empty.'],
    ['ask_question', { questions: [{ question: 'Which host?' }] }, null],
    ['ask_question', { question: 'Which?', options: ['a', { label: 'b', description: 'B' }] }, null],
    ['mcp_call', { server: ' ', tool: 't' }, 'Server name is required.'],
    ['mcp_call', { server: 's', tool: '' }, 'Tool name is required.'],
    ['Sleep', { seconds: 0 }, 'Seconds must be between 1 and 30.'],
    ['Sleep', { seconds: 31 }, 'Seconds must be between 1 and 30.'],
    ['Sleep', { seconds: 30 }, null],
    ['think', { thought: '' }, 'Thought must not be empty.'],
    ['remember_session_note', { note: ' ' }, 'Note must not be empty.'],
    ['ToolSearch', { query: '' }, 'Query is required.'],
    ['TaskCreate', { subject: '' }, 'Subject is required.'],
    ['no_such_tool', { anything: 1 }, null],
  ])('%s %j', (name, input, expected) => {
    expect(validateToolInput(name, input)).toBe(expected);
  });

  it.each([
    ['web_search', { query: 'a' }, /^Validation error for "web_search": .+ \(at query\)$/],
    ['TodoWrite', { todos: [{ content: 'x', status: 'done', activeForm: 'y' }] }, /^Validation error for "TodoWrite": .+ \(at todos\.0\.status\)$/],
    ['read_file', {}, /^Validation error for "read_file": .+ \(at file_path\)$/],
    ['fetch_url', { url: 'not a url', prompt: 'p' }, /^Validation error for "fetch_url": .+ \(at url\)$/],
  ])('the schema step of %s names the tool and the path', (name, input, pattern) => {
    expect(validateToolInput(name, input)).toMatch(pattern);
  });
});
