import { beforeEach, describe, expect, it } from 'vitest';
import type { PaneRuntime } from '../../../model/paneRecords';
import type { DisplayMsg } from '../../../types/aiConversation';
import { defaultAgentSettings, readAgentSettings, saveAgentSettings, type AgentSettings } from '../agentSettings';
import { appendAgentRuntimeEvent, type AgentRuntimeEventInput } from '../diagnostics';
import { createStoredTask } from '../tasks';
import { buildSlashCommands } from './buildSlashCommands';
import type { SlashCommandContext, SlashServices } from './slashContext';
import { panelRecord, runCommand, testServices, type PanelRecord } from './slashTestContext';

beforeEach(() => localStorage.clear());

const withSettings = (patch: (settings: AgentSettings) => void) => () => {
  const settings = defaultAgentSettings();
  patch(settings);
  saveAgentSettings(settings, localStorage);
};
const logEvents = (...events: AgentRuntimeEventInput[]) => () => events.forEach((event) => appendAgentRuntimeEvent(event));
const user = (content: string, contextLabels?: string[]): DisplayMsg => ({ kind: 'user', content, ...(contextLabels ? { contextLabels } : {}) });
const assistant = (content: string): DisplayMsg => ({ kind: 'assistant', content });
const tool = (command: string, output: string): DisplayMsg => ({ kind: 'tool', command, output, status: 'approved' });
const compaction: DisplayMsg = { kind: 'compaction', summary: 'Earlier work.', omittedCount: 7 };
const sftpPane: PaneRuntime = { hostId: 'h1', kind: 'sftp', sessionId: 's1', status: 'connected', workspacePath: '/srv' };
const editorPane: PaneRuntime = { hostId: 'h1', kind: 'editor', sessionId: 's1', status: 'connected', editorPath: '/srv/app/main.ts' };

interface Row {
  name: string;
  command: string;
  argument?: string;
  setup?: () => void;
  context?: Partial<SlashCommandContext>;
  panes?: Record<string, PaneRuntime>;
  services?: Partial<SlashServices> & { answer?: string | null; clipboardWorks?: boolean };
  /** The reply, or null when the command answers nothing. */
  reply: string | null;
  calls?: string[];
  clipboard?: string[];
}

const rows: Row[] = [
  {
    name: '/usage reports 35 commands and the runtime switches',
    command: '/usage',
    reply: 'Runtime summary:\n- slash commands: 35\n- tasks enabled: yes\n- prompt layer: enabled\n- retry policy: safe_once\n- diagnostics verbosity: standard\n- events tracked: 0',
  },
  {
    name: "/usage counts the open conversation's stored events",
    command: '/usage',
    context: { activeConversationId: 'c1' },
    setup: () => {
      withSettings((s) => Object.assign(s.agentRuntime, { tasksEnabled: false, enabled: false, retryPolicy: 'never', diagnosticsVerbosity: 'verbose' }))();
      logEvents({ type: 'compaction', action: 'success', conversationId: 'c1' }, { type: 'compaction', action: 'success', conversationId: 'c2' })();
    },
    reply: 'Runtime summary:\n- slash commands: 35\n- tasks enabled: no\n- prompt layer: disabled\n- retry policy: never\n- diagnostics verbosity: verbose\n- events tracked: 1',
  },
  { name: '/agents', command: '/agents', reply: 'Runtime: enabled\nPermission mode: default\nOutput style: concise\nTasks: on\nRetry policy: safe_once' },
  {
    name: '/hooks disabled',
    command: '/hooks',
    reply:
      'Hooks status: disabled\n\nIn Vantrel, hooks provide enhanced runtime event logging when enabled.\nExternal hook scripts (as in Claude Code CLI) are not supported in the GUI environment.\n\nWhen enabled:\n- All tool executions are logged to runtime diagnostics with full input/output\n- Permission decisions are logged with reasons',
  },
  { name: '/mcp without servers', command: '/mcp', reply: 'No MCP servers configured.' },
  {
    name: '/mcp with servers',
    command: '/mcp',
    setup: withSettings((s) => (s.mcpServers = [{ id: '1', name: 'docs', url: 'http://127.0.0.1:1', enabled: true }, { id: '2', name: 'db', url: 'http://127.0.0.1:2', enabled: false }])),
    reply: 'MCP servers:\n- docs (enabled)\n- db (disabled)',
  },
  { name: '/memory without notes', command: '/memory', reply: 'No session memory notes yet. Notes are added automatically when the agent calls `remember_session_note`.' },
  { name: '/memory with one note', command: '/memory', context: { sessionMemory: ['uses nginx'] }, reply: 'Session memory (1 note):\n1. uses nginx' },
  { name: '/memory with two notes', command: '/memory', context: { sessionMemory: ['a', 'b'] }, reply: 'Session memory (2 notes):\n1. a\n2. b' },
  {
    name: '/permissions lists the rules',
    command: '/permissions',
    setup: withSettings((s) => {
      s.allowFileWrite = true;
      s.fileReadDenyPatterns = ['*.pem', '.env'];
      s.agentRuntime.permissionMode = 'accept_edits';
      s.agentRuntime.permissionRules = [{ id: 'r', action: 'deny', scope: 'command_prefix', value: 'rm -rf' }];
    }),
    reply: 'Permission mode: accept_edits\nAllow writes: yes\nAllow removes: no\nRead deny patterns: 2\nPermission rules: 1\n  deny command_prefix rm -rf',
  },
  { name: '/skills without skills', command: '/skills', reply: 'No skills configured. Add skills in Settings > Agent > Instructions.' },
  {
    name: '/skills with skills',
    command: '/skills',
    setup: withSettings(
      (s) =>
        (s.skills = [
          { id: '1', name: 'deploy', description: 'Ships the app', instructions: 'x', enabled: true, workspaceIds: [] },
          { id: '2', name: 'lint', description: '', instructions: 'y', enabled: false, workspaceIds: [] },
        ]),
    ),
    reply: 'Skills (2):\n- **deploy** — enabled: Ships the app\n- **lint** — disabled',
  },
  {
    name: '/stats counts messages, tool cards and compactions',
    command: '/stats',
    context: { provider: 'openai', modelId: 'gpt-4o', chatMode: 'agent', displayMsgs: [compaction, user('q'), assistant('a'), tool('ls', 'x')] },
    reply: '**Session statistics:**\n- Messages: 3 (1 tool calls)\n- Compactions: 1\n- Provider: openai\n- Model: gpt-4o\n- Mode: agent\n- Session cost: no API calls yet',
  },
  {
    name: '/status with a provider and an open conversation',
    command: '/status',
    context: { provider: 'openai', modelId: 'gpt-4o', activeConversationId: '0123456789abcdef', turnCount: 2, sessionMemory: ['n'], displayMsgs: [compaction, user('q'), assistant('a')] },
    setup: withSettings((s) => (s.maxIterations = 0)),
    reply: '**Provider:** OpenAI\n**Model:** GPT-4o\n**Mode:** ask\n**Conversation:** 01234567… (2 messages)\n**Turns:** 2 / ceiling 1\n**Session memory:** 1 note(s)',
  },
  {
    name: '/status without a provider',
    command: '/status',
    reply: '**Provider:** none\n**Model:** none\n**Mode:** ask\n**Conversation:** new… (0 messages)\n**Turns:** 0 / ceiling 500\n**Session memory:** 0 note(s)',
  },
  { name: '/tasks without tasks', command: '/tasks', context: { activeConversationId: 'c1' }, reply: 'No runtime tasks for this conversation.' },
  {
    name: '/tasks lists the stored tasks',
    command: '/tasks',
    context: { activeConversationId: 'c1' },
    setup: () => {
      const task = createStoredTask('c1', { subject: 'Build it', activeForm: 'Building it', planStepId: 'step-12345678-9' });
      localStorage.setItem('test.taskId', task?.id ?? '');
    },
    reply: 'Tasks:\n- <task> [pending] Build it (plan:step-123)',
  },
  {
    name: '/context without a plan',
    command: '/context',
    context: { chatMode: 'agent', manualContexts: [{ label: 'Directory /srv' }], attachments: [{ id: 'i', name: 'a.png', mimeType: 'image/png', dataUrl: 'data:' }] },
    reply: 'Mode: agent\nManual contexts: 1\nAttachments: 1\nPlan stored: no\nCompactions: 0\nCompaction breaker: inactive',
  },
  {
    name: '/doctor sums the events and shows the last five',
    command: '/doctor',
    setup: logEvents(
      { type: 'tool', toolName: 'run_command', status: 'error', durationMs: 1, conversationId: 'c1' },
      { type: 'permission', toolName: 'write_file', action: 'deny', reason: 'denied', conversationId: 'c1' },
      { type: 'compaction', action: 'success', conversationId: 'c1' },
      { type: 'provider', provider: 'openai', modelId: 'm', status: 'rate_limit', conversationId: 'c1' },
      { type: 'subagent', action: 'spawned', conversationId: 'c1' },
      { type: 'tool', toolName: 'read_file', status: 'success', durationMs: 1, conversationId: 'c1' },
    ),
    reply:
      'Vantrel runtime doctor:\n- chat mode: ask\n- provider: none\n- model: none\n- runtime: enabled\n- active conversation: none\n- events: 6\n- tool errors: 1\n- permission denies: 1\n- successful compactions: 1\n- provider issues: 1\n- compaction breaker: inactive\n- recent:\n- permission: write_file/deny\n- compaction: success\n- provider: openai/rate_limit\n- subagent: spawned\n- tool: read_file/success',
  },
  { name: '/files without context', command: '/files', reply: 'No files or directories currently attached to context.' },
  {
    name: '/files lists each label once',
    command: '/files',
    context: { displayMsgs: [user('a', ['/srv/a.ts', 'Directory /srv']), assistant('x'), user('b', ['/srv/a.ts'])] },
    reply: 'Files/directories in context:\n- /srv/a.ts\n- Directory /srv',
  },
  { name: '/cost before any call', command: '/cost', reply: 'No API calls have been made yet in this session.' },
  { name: '/resume', command: '/resume', reply: 'Use the **History** button (clock icon) to browse and resume previous conversations.' },
  {
    name: '/rewind',
    command: '/rewind',
    reply: 'Use **New Conversation** (the + button) to start fresh, or delete individual messages by starting a new conversation. Full rewind checkpoints are not available in GUI mode.',
  },
  { name: '/model opens the picker', command: '/model', reply: 'Opened model picker.', calls: ['openModelPicker'] },
  { name: '/config opens the settings', command: '/config', reply: 'Opened Settings.', calls: ['openSettingsTab'] },
  { name: '/theme opens the settings', command: '/theme', reply: 'Opened Settings. Vantrel keeps the native dark theme.', calls: ['openSettingsTab'] },
  { name: '/clear starts over without a reply', command: '/clear', reply: null, calls: ['startNewConversation', 'clearSessionMemory'] },
  { name: '/copy without a reply to copy', command: '/copy', context: { displayMsgs: [user('q'), assistant('')] }, reply: 'No assistant response to copy.' },
  {
    name: '/copy takes the last assistant reply',
    command: '/copy',
    context: { displayMsgs: [assistant('first'), user('q'), assistant('second'), tool('ls', 'x')] },
    reply: 'Last response copied to clipboard.',
    clipboard: ['second'],
  },
  { name: '/copy when the clipboard refuses', command: '/copy', context: { displayMsgs: [assistant('a')] }, services: { clipboardWorks: false }, reply: 'Failed to copy to clipboard.' },
  {
    name: '/export writes every entry',
    command: '/export',
    context: { displayMsgs: [compaction, user('q'), assistant('a'), tool('cat f', 'x'.repeat(501))] },
    reply: 'Conversation exported to clipboard (4 entries).',
    clipboard: [`**[Context compacted — 7 messages summarized]**\nEarlier work.\n\n**User:** q\n\n**Assistant:** a\n\n**Tool (cat f):** ${'x'.repeat(500)}…`],
  },
  {
    name: '/security without denies',
    command: '/security',
    setup: logEvents({ type: 'tool', toolName: 'run_command', status: 'error', durationMs: 1 }),
    reply: 'No permission denies recorded yet.\nTotal events in security log: 1 (1 errors).\nUse `/security export` to copy the full log.',
  },
  {
    name: '/security export without denies copies the totals and an empty list',
    command: '/security',
    argument: 'export',
    reply: 'Security log copied to clipboard (0 entries).',
    clipboard: ['Security log export — 2026-03-04T05:06:07.000Z\nTotal denies: 0 | Total errors: 0\n\nLast 20 permission denies:'],
  },
  {
    name: '/security with denies',
    command: '/security',
    setup: logEvents({ type: 'permission', toolName: 'read_file', action: 'deny', reason: 'secret file', path: '/etc/shadow' }, { type: 'permission', toolName: 'run_command', action: 'deny', reason: 'blocked' }),
    reply: 'Last 2 permission denies (2 total | 0 tool errors):\n\n- [<time>] **read_file**\n  path: /etc/shadow\n  reason: secret file\n\n- [<time>] **run_command**\n  reason: blocked\n\nUse `/security export` to copy the full log to clipboard.',
  },
  {
    name: '/rename renames the open conversation',
    command: '/rename',
    context: { activeConversationId: 'c1', conversations: [{ id: 'c1', title: 'Old', createdAt: '', updatedAt: '', messages: [] }] },
    services: { answer: '  New name ' },
    reply: 'Conversation renamed to: **New name**',
    calls: ['updateConversationTitle:c1:New name'],
  },
  { name: '/rename with a blank answer', command: '/rename', context: { activeConversationId: 'c1' }, services: { answer: '  ' }, reply: null },
  { name: '/output-style sets a known style', command: '/output-style', services: { answer: 'explanatory' }, reply: 'Output style set to: **explanatory**' },
  { name: '/output-style shows the style on another answer', command: '/output-style', services: { answer: 'loud' }, reply: 'Current output style: **concise**\nAvailable: default, concise, explanatory' },
  { name: '/add-dir without a session', command: '/add-dir', reply: '`/add-dir` requires an active editor or SFTP session.' },
  { name: '/add-dir with a file browser', command: '/add-dir', panes: { p1: sftpPane }, reply: 'Added current remote directory as AI context.', calls: ['addCurrentDirectoryContext'] },
  { name: '/add-dir when adding fails', command: '/add-dir', panes: { p1: sftpPane }, context: { addCurrentDirectoryContext: async () => false }, reply: 'Failed to add current remote directory as context.' },
  { name: '/ide with nothing open', command: '/ide', reply: 'IDE integration status:\n- built-in editor: idle\n- active file: none\n- external IDE bridge: not connected' },
  { name: '/ide with a focused editor', command: '/ide', panes: { p1: editorPane }, reply: 'IDE integration status:\n- built-in editor: active\n- active file: /srv/app/main.ts\n- external IDE bridge: not connected' },
  { name: '/branch without a terminal', command: '/branch', panes: { p1: sftpPane }, reply: '`/branch` requires an active SSH terminal.' },
  { name: '/commit without a terminal', command: '/commit', reply: '`/commit` requires an active SSH terminal.' },
  { name: '/diff without a terminal', command: '/diff', reply: '`/diff` requires an active SSH terminal.' },
  { name: '/init without a terminal', command: '/init', reply: '`/init` requires an active SSH session. Connect to a server first.' },
  { name: '/review without a terminal', command: '/review', reply: '`/review` requires an active SSH session. Connect to a server first, then run `/review` again.' },
];

// Times are the viewer's local form and ids are random: the expected texts name them by placeholder.
function placeholders(text: string | undefined): string | undefined {
  const taskId = localStorage.getItem('test.taskId');
  const shown = new Date(Date.now()).toLocaleString().replace(/\d/g, '0');
  return text
    ?.replace(/\[([^\]]+)\]/g, (whole, inner: string) => (inner.replace(/\d/g, '0') === shown ? '[<time>]' : whole))
    .replace(taskId ? new RegExp(taskId, 'g') : /$^/, '<task>');
}

describe('the replies of the commands', () => {
  it.each(rows)('$name', async (row) => {
    row.setup?.();
    const record: PanelRecord = panelRecord(row.context, row.panes ?? {}, row.panes ? Object.keys(row.panes)[0] : null);
    const before = record.messages.length;
    await runCommand(buildSlashCommands(record.context, testServices(record, row.services)), row.command, row.argument);
    if (row.reply === null) expect(record.messages).toHaveLength(before);
    else expect(placeholders(record.lastReply())).toBe(row.reply);
    expect(record.calls).toEqual(row.calls ?? []);
    expect(record.clipboard).toEqual(row.clipboard ?? []);
  });

  it('/output-style asks with the current style filled in and saves the answer', async () => {
    const record = panelRecord();
    const services = testServices(record, { answer: 'default' });
    await runCommand(buildSlashCommands(record.context, services), '/output-style');
    expect(record.prompts).toEqual([{ message: 'Output style (default/concise/explanatory):', defaultValue: 'concise', title: undefined }]);
    expect(readAgentSettings().agentRuntime.outputStyle).toBe('default');
  });

  it('/rename asks with the current title', async () => {
    const record = panelRecord({ activeConversationId: 'c1', conversations: [{ id: 'c1', title: 'Old', createdAt: '', updatedAt: '', messages: [] }] });
    await runCommand(buildSlashCommands(record.context, testServices(record)), '/rename');
    expect(record.prompts).toEqual([{ message: 'Rename conversation:', defaultValue: 'Old', title: undefined }]);
  });

  it('/help lists every command with its description in list order', async () => {
    const record = panelRecord();
    await runCommand(buildSlashCommands(record.context, testServices(record)), '/help', 'me');
    const lines = record.lastReply()?.split('\n') ?? [];
    expect(lines).toHaveLength(36);
    expect(lines.slice(0, 3)).toEqual(['Available slash commands:', '- `/add-dir` — Add the current remote directory as AI context', '- `/agents` — Show agent runtime configuration']);
    expect(lines).toContain('- `/plan` — Switch to plan mode');
  });

  it("the runtime's answer stands before the stored records when it has one", async () => {
    createStoredTask('c1', { subject: 'Stored', activeForm: 'Storing' });
    const record = panelRecord({ activeConversationId: 'c1' });
    const task = { id: 't9', subject: '', activeForm: '', status: 'in_progress' as const, createdAt: '', updatedAt: '', content: 'From the runtime' };
    const runtime: SlashServices['runtime'] = {
      getSnapshot: async () => ({ conversation: { conversationId: 'c1', updatedAt: '', tasks: [task], plan: { slug: '', phase: 'draft' } as never }, turns: [] }),
      getDiagnostics: async () => {
        throw new Error('runtime gone');
      },
    };
    const table = buildSlashCommands(record.context, testServices(record, { runtime }));
    await runCommand(table, '/tasks');
    expect(record.lastReply()).toBe('Tasks:\n- t9 [in_progress] From the runtime');
    await runCommand(table, '/context');
    expect(record.lastReply()).toContain('Plan stored: synced (draft)');
  });
});
