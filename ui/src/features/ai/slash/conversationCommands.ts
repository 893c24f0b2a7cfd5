// The commands that act on the conversation, the panel or the clipboard.
import type { DisplayMsg } from '../../../types/aiConversation';
import { readAgentSettings, saveAgentSettings, type OutputStyle } from '../agentSettings';
import { compactConversation } from '../compaction/displayCompaction';
import { readSecurityEvents, type SecurityEvent } from '../diagnostics';
import { resetSessionCost } from '../sessionCost';
import { pickContextSource } from '../toolTargets';
import { replyWith, type SlashCommandContext, type SlashServices } from './slashContext';
import type { SlashHandler } from './slashMenu';

const OUTPUT_STYLES: readonly OutputStyle[] = ['default', 'concise', 'explanatory'];
const RECENT_DENIES = 20;

export function exportEntry(message: DisplayMsg): string {
  switch (message.kind) {
    case 'user':
      return `**User:** ${message.content}`;
    case 'assistant':
      return `**Assistant:** ${message.content}`;
    case 'tool':
      return `**Tool (${message.command}):** ${message.output.length > 500 ? `${message.output.slice(0, 500)}…` : message.output}`;
    case 'compaction':
      return `**[Context compacted — ${message.omittedCount} messages summarized]**\n${message.summary}`;
  }
}

function securityExport(denies: readonly SecurityEvent[], errors: number, now: Date): string {
  const rows = denies.slice(-RECENT_DENIES).map((deny) => `[${new Date(deny.timestamp).toLocaleString()}] ${deny.toolName}${deny.path ? ` | path: ${deny.path}` : ''} — ${deny.reason}`);
  return [`Security log export — ${now.toISOString()}`, `Total denies: ${denies.length} | Total errors: ${errors}`, '', 'Last 20 permission denies:', ...rows].join('\n');
}

export function conversationCommands(context: SlashCommandContext, services: SlashServices): Record<string, SlashHandler> {
  const reply = (text: string) => replyWith(context, text);
  const openSettings = (text: string) => () => {
    context.openSettingsTab();
    reply(text);
  };

  return {
    '/add-dir': async () => {
      if (!pickContextSource(context.paneView())) return reply('`/add-dir` requires an active editor or SFTP session.');
      reply((await context.addCurrentDirectoryContext()) ? 'Added current remote directory as AI context.' : 'Failed to add current remote directory as context.');
    },

    '/clear': () => {
      context.startNewConversation();
      context.clearSessionMemory();
      resetSessionCost();
    },

    // The window stays the fixed 80000 tokens whatever the model: the command passes no model.
    '/compact': async (instructions) => {
      const messages = [...context.displayMsgs];
      if (messages.length < 4) return reply('Not enough messages to compact yet.');
      const apiKey = context.provider ? context.apiKeys[context.provider] : undefined;
      if (!context.provider || !apiKey) return reply('No API key configured — cannot compact.');
      const compacted = await compactConversation(messages, {
        provider: context.provider,
        apiKey,
        signal: new AbortController().signal,
        thresholdPct: 0,
        ...(instructions ? { customInstructions: instructions } : {}),
      }).catch(() => null);
      if (!compacted) return reply('Compaction skipped — conversation is short enough or the summary call failed.');
      context.setDisplayMsgs(() => compacted);
      context.upsertConversation(compacted);
      reply(`Compacted ${messages.length} messages into summary.`);
    },

    '/config': openSettings('Opened Settings.'),

    '/copy': async () => {
      const last = [...context.displayMsgs].reverse().find((message) => message.kind === 'assistant');
      if (!last?.content) return reply('No assistant response to copy.');
      reply((await services.writeClipboard(last.content).catch(() => false)) ? 'Last response copied to clipboard.' : 'Failed to copy to clipboard.');
    },

    '/export': async () => {
      const entries = context.displayMsgs.map(exportEntry);
      const copied = await services.writeClipboard(entries.join('\n\n')).catch(() => false);
      reply(copied ? `Conversation exported to clipboard (${entries.length} entries).` : 'Failed to copy to clipboard.');
    },

    '/model': () => {
      context.openModelPicker();
      reply('Opened model picker.');
    },

    '/output-style': async () => {
      const settings = readAgentSettings(services.storage);
      const current = settings.agentRuntime.outputStyle;
      const answer = (await services.prompt('Output style (default/concise/explanatory):', current))?.trim() as OutputStyle | undefined;
      if (!answer || !OUTPUT_STYLES.includes(answer)) return reply(`Current output style: **${current}**\nAvailable: default, concise, explanatory`);
      saveAgentSettings({ ...settings, agentRuntime: { ...settings.agentRuntime, outputStyle: answer } }, services.storage);
      reply(`Output style set to: **${answer}**`);
    },

    '/rename': async () => {
      const id = context.activeConversationId;
      const current = context.conversations.find((conversation) => conversation.id === id)?.title ?? '';
      const title = (await services.prompt('Rename conversation:', current))?.trim();
      if (!title || !id) return;
      context.updateConversationTitle(id, title);
      reply(`Conversation renamed to: **${title}**`);
    },

    '/resume': () => reply('Use the **History** button (clock icon) to browse and resume previous conversations.'),

    '/rewind': () =>
      reply('Use **New Conversation** (the + button) to start fresh, or delete individual messages by starting a new conversation. Full rewind checkpoints are not available in GUI mode.'),

    '/security': async (argument) => {
      const log = readSecurityEvents(services.storage);
      const denies = log.filter((event) => event.category === 'deny');
      const errors = log.filter((event) => event.category === 'error').length;
      const recent = denies.slice(-RECENT_DENIES);
      if (argument === 'export') {
        const copied = await services.writeClipboard(securityExport(denies, errors, services.now())).catch(() => false);
        return reply(copied ? `Security log copied to clipboard (${recent.length} entries).` : 'Failed to copy security log to clipboard.');
      }
      if (denies.length === 0) return reply(`No permission denies recorded yet.\nTotal events in security log: ${log.length} (${errors} errors).\nUse \`/security export\` to copy the full log.`);
      const rows = recent.map((deny) => `- [${new Date(deny.timestamp).toLocaleString()}] **${deny.toolName}**${deny.path ? `\n  path: ${deny.path}` : ''}\n  reason: ${deny.reason}`);
      reply(`Last ${recent.length} permission denies (${denies.length} total | ${errors} tool errors):\n\n${rows.join('\n\n')}\n\nUse \`/security export\` to copy the full log to clipboard.`);
    },

    '/theme': openSettings('Opened Settings. Vantrel keeps the native dark theme.'),
  };
}
