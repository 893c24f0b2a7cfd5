// The commands that only report: settings, session state, runtime records and the command list.
import type { AgentRuntimeEvent, AgentRuntimeTaskRecord } from '../../../types/aiRuntime';
import { readAgentSettings } from '../agentSettings';
import { readCompactionCircuitBreakerState } from '../compaction/breaker';
import { formatSessionCostSummary } from '../sessionCost';
import { conversationEvents, conversationPlan, conversationTasks } from './runtimeRecords';
import { AGENT_RUNTIME_SLASH_COMMANDS } from './slashCommandList';
import { replyWith, type SlashCommandContext, type SlashServices } from './slashContext';
import type { SlashHandler } from './slashMenu';

const yesNo = (value: boolean) => (value ? 'yes' : 'no');
const enabled = (value: boolean) => (value ? 'enabled' : 'disabled');
const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? '' : 's'}`;

function recentLine(event: AgentRuntimeEvent): string {
  switch (event.type) {
    case 'tool':
      return `- tool: ${event.toolName}/${event.status}`;
    case 'permission':
      return `- permission: ${event.toolName}/${event.action}`;
    case 'compaction':
      return `- compaction: ${event.action ?? 'n/a'}`;
    case 'provider':
      return `- provider: ${event.provider}/${event.status}`;
    case 'subagent':
      return `- subagent: ${event.action ?? 'n/a'}`;
  }
}

// Records kept before tasks had a subject carry their text as `content`.
const taskTitle = (task: AgentRuntimeTaskRecord & { content?: unknown }) => task.subject || (typeof task.content === 'string' ? task.content : '') || 'Untitled task';

export function helpText(): string {
  const lines = AGENT_RUNTIME_SLASH_COMMANDS.map((command) => `- \`${command.cmd}\` — ${command.description}${command.supported ? '' : ' (compat placeholder)'}`);
  return ['Available slash commands:', ...lines].join('\n');
}

export function infoCommands(context: SlashCommandContext, services: SlashServices): Record<string, SlashHandler> {
  const reply = (...lines: string[]) => replyWith(context, lines.join('\n'));
  const settings = () => readAgentSettings(services.storage);
  const conversationId = context.activeConversationId;
  const shownMessages = () => context.displayMsgs.filter((message) => message.kind !== 'compaction');

  return {
    '/agents': () => {
      const runtime = settings().agentRuntime;
      reply(`Runtime: ${enabled(runtime.enabled)}`, `Permission mode: ${runtime.permissionMode}`, `Output style: ${runtime.outputStyle}`, `Tasks: ${runtime.tasksEnabled ? 'on' : 'off'}`, `Retry policy: ${runtime.retryPolicy}`);
    },

    '/context': async () => {
      const plan = await conversationPlan(services, conversationId);
      const compactions = (await conversationEvents(services, conversationId)).filter((event) => event.type === 'compaction').length;
      reply(
        `Mode: ${context.chatMode}`,
        `Manual contexts: ${context.manualContexts.length}`,
        `Attachments: ${context.attachments.length}`,
        plan ? `Plan stored: ${plan.slug || 'synced'} (${plan.phase || 'unknown'})` : 'Plan stored: no',
        `Compactions: ${compactions}`,
        `Compaction breaker: ${readCompactionCircuitBreakerState(conversationId).active ? 'active' : 'inactive'}`,
      );
    },

    '/cost': () => {
      const summary = formatSessionCostSummary();
      reply(summary ? `Session cost: ${summary}` : 'No API calls have been made yet in this session.');
    },

    '/doctor': async () => {
      const events = await conversationEvents(services, conversationId, true);
      const count = (test: (event: AgentRuntimeEvent) => boolean) => events.filter(test).length;
      const breaker = readCompactionCircuitBreakerState(conversationId);
      const recent = events.slice(-5).map(recentLine);
      reply(
        'Vantrel runtime doctor:',
        `- chat mode: ${context.chatMode}`,
        `- provider: ${context.provider ?? 'none'}`,
        `- model: ${context.modelId ?? 'none'}`,
        `- runtime: ${enabled(settings().agentRuntime.enabled)}`,
        `- active conversation: ${conversationId ?? 'none'}`,
        `- events: ${events.length}`,
        `- tool errors: ${count((e) => e.type === 'tool' && e.status === 'error')}`,
        `- permission denies: ${count((e) => e.type === 'permission' && e.action === 'deny')}`,
        `- successful compactions: ${count((e) => e.type === 'compaction' && e.action === 'success')}`,
        `- provider issues: ${count((e) => e.type === 'provider' && e.status !== 'success')}`,
        `- compaction breaker: ${breaker.active ? `active (${breaker.consecutiveFailures}/${breaker.threshold})` : 'inactive'}`,
        ...(recent.length > 0 ? ['- recent:', ...recent] : ['- recent: none']),
      );
    },

    '/files': () => {
      const labels = [...new Set(context.displayMsgs.flatMap((message) => (message.kind === 'user' ? (message.contextLabels ?? []) : [])))];
      if (labels.length === 0) return reply('No files or directories currently attached to context.');
      reply('Files/directories in context:', ...labels.map((label) => `- ${label}`));
    },

    '/help': () => reply(helpText()),

    '/hooks': () =>
      reply(
        settings().agentRuntime.hooksEnabled ? 'Hooks status: enabled (enhanced diagnostics)' : 'Hooks status: disabled',
        '',
        'In Vantrel, hooks provide enhanced runtime event logging when enabled.',
        'External hook scripts (as in Claude Code CLI) are not supported in the GUI environment.',
        '',
        'When enabled:',
        '- All tool executions are logged to runtime diagnostics with full input/output',
        '- Permission decisions are logged with reasons',
      ),

    '/ide': () => {
      const view = context.paneView();
      const focused = view.focusedPaneId ? view.panes[view.focusedPaneId] : undefined;
      const file = focused?.kind === 'editor' ? focused.editorPath?.trim() : undefined;
      reply('IDE integration status:', `- built-in editor: ${file ? 'active' : 'idle'}`, `- active file: ${file || 'none'}`, '- external IDE bridge: not connected');
    },

    '/mcp': () => {
      const servers = settings().mcpServers;
      if (servers.length === 0) return reply('No MCP servers configured.');
      reply('MCP servers:', ...servers.map((server) => `- ${server.name} (${server.enabled ? 'enabled' : 'disabled'})`));
    },

    '/memory': () => {
      const notes = context.sessionMemory;
      if (notes.length === 0) return reply('No session memory notes yet. Notes are added automatically when the agent calls `remember_session_note`.');
      reply(`Session memory (${plural(notes.length, 'note')}):`, ...notes.map((note, index) => `${index + 1}. ${note}`));
    },

    '/permissions': () => {
      const current = settings();
      const rules = current.agentRuntime.permissionRules;
      reply(
        `Permission mode: ${current.agentRuntime.permissionMode}`,
        `Allow writes: ${yesNo(current.allowFileWrite)}`,
        `Allow removes: ${yesNo(current.allowFileRemove)}`,
        `Read deny patterns: ${current.fileReadDenyPatterns.length}`,
        `Permission rules: ${rules.length}`,
        ...rules.map((rule) => `  ${rule.action} ${rule.scope} ${rule.value}`),
      );
    },

    '/skills': () => {
      const skills = settings().skills;
      if (skills.length === 0) return reply('No skills configured. Add skills in Settings > Agent > Instructions.');
      reply(`Skills (${skills.length}):`, ...skills.map((skill) => `- **${skill.name}** — ${skill.enabled ? 'enabled' : 'disabled'}${skill.description ? `: ${skill.description}` : ''}`));
    },

    '/stats': () => {
      const messages = shownMessages();
      const cost = formatSessionCostSummary();
      reply(
        '**Session statistics:**',
        `- Messages: ${messages.length} (${messages.filter((message) => message.kind === 'tool').length} tool calls)`,
        `- Compactions: ${context.displayMsgs.length - messages.length}`,
        `- Provider: ${context.provider ?? 'none'}`,
        `- Model: ${context.modelId ?? 'none'}`,
        `- Mode: ${context.chatMode}`,
        `- Session cost: ${cost || 'no API calls yet'}`,
      );
    },

    '/status': () => {
      const provider = context.provider ? context.providers[context.provider] : undefined;
      const model = provider?.models.find((candidate) => candidate.id === context.modelId);
      reply(
        `**Provider:** ${provider?.label ?? 'none'}`,
        `**Model:** ${provider ? (model?.label ?? context.modelId ?? 'none') : 'none'}`,
        `**Mode:** ${context.chatMode}`,
        `**Conversation:** ${conversationId ? conversationId.slice(0, 8) : 'new'}… (${shownMessages().length} messages)`,
        `**Turns:** ${context.turnCount} / ceiling ${Math.max(1, settings().maxIterations)}`,
        `**Session memory:** ${context.sessionMemory.length} note(s)`,
      );
    },

    '/tasks': async () => {
      const tasks = await conversationTasks(services, conversationId);
      if (tasks.length === 0) return reply('No runtime tasks for this conversation.');
      reply('Tasks:', ...tasks.map((task) => `- ${task.id} [${task.status}] ${taskTitle(task)}${task.planStepId ? ` (plan:${task.planStepId.slice(0, 8)})` : ''}`));
    },

    '/usage': async () => {
      const current = settings();
      const events = await conversationEvents(services, conversationId);
      reply(
        'Runtime summary:',
        `- slash commands: ${AGENT_RUNTIME_SLASH_COMMANDS.length}`,
        `- tasks enabled: ${yesNo(current.agentRuntime.tasksEnabled)}`,
        `- prompt layer: ${enabled(current.agentRuntime.enabled)}`,
        `- retry policy: ${current.agentRuntime.retryPolicy}`,
        `- diagnostics verbosity: ${current.agentRuntime.diagnosticsVerbosity}`,
        `- events tracked: ${events.length}`,
      );
    },
  };
}
