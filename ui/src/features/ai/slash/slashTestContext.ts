// A panel's side of the commands for tests: plain state, handlers that record what they were asked.
import type { DisplayMsg } from '../../../types/aiConversation';
import type { PaneRuntime } from '../../../model/paneRecords';
import { buildProviders } from '../providers';
import type { SlashCommandContext, SlashServices } from './slashContext';
import type { SlashCommandTable } from './slashMenu';

export interface PanelRecord {
  context: SlashCommandContext;
  messages: DisplayMsg[];
  sent: string[];
  calls: string[];
  clipboard: string[];
  prompts: Array<{ message: string; defaultValue?: string; title?: string }>;
  /** The last reply's text. */
  lastReply: () => string | undefined;
}

export function panelRecord(patch: Partial<SlashCommandContext> = {}, panes: Record<string, PaneRuntime> = {}, focusedPaneId: string | null = null): PanelRecord {
  const state: Omit<PanelRecord, 'context'> = {
    messages: [...(patch.displayMsgs ?? [])],
    sent: [],
    calls: [],
    clipboard: [],
    prompts: [],
    lastReply: () => {
      const last = state.messages.at(-1);
      return last?.kind === 'assistant' ? last.content : undefined;
    },
  };
  const call = (name: string) => () => void state.calls.push(name);
  const context: SlashCommandContext = {
    provider: null,
    modelId: null,
    chatMode: 'ask',
    attachments: [],
    manualContexts: [],
    activeConversationId: null,
    sessionMemory: [],
    providers: buildProviders(localStorage),
    conversations: [],
    apiKeys: {},
    turnCount: 0,
    paneView: () => ({ panes, focusedPaneId, hosts: [] }),
    setDisplayMsgs: (update) => (state.messages = update(state.messages)),
    addCurrentDirectoryContext: async () => (state.calls.push('addCurrentDirectoryContext'), true),
    upsertConversation: (messages) => (state.calls.push(`upsertConversation:${messages.length}`), 'conversation-1'),
    updateConversationTitle: (id, title) => void state.calls.push(`updateConversationTitle:${id}:${title}`),
    startNewConversation: call('startNewConversation'),
    openModelPicker: call('openModelPicker'),
    openSettingsTab: call('openSettingsTab'),
    sendAutomatically: (text) => void state.sent.push(text),
    clearSessionMemory: call('clearSessionMemory'),
    ...patch,
    get displayMsgs() {
      return state.messages;
    },
  };
  return Object.assign(state, { context });
}

/** Services whose clipboard and prompt answers the test gives; exec is refused unless handed in. */
export function testServices(record: PanelRecord, patch: Partial<SlashServices> & { answer?: string | null; clipboardWorks?: boolean } = {}): SlashServices {
  const { answer = null, clipboardWorks = true, ...rest } = patch;
  return {
    exec: async () => ({ error: 'no session in this test' }),
    writeClipboard: async (text) => (clipboardWorks ? (record.clipboard.push(text), true) : false),
    prompt: async (message, defaultValue, options) => (record.prompts.push({ message, defaultValue, title: options?.title }), answer),
    runtime: undefined,
    storage: localStorage,
    now: () => new Date('2026-03-04T05:06:07Z'),
    ...rest,
  };
}

export async function runCommand(table: SlashCommandTable, command: string, argument = ''): Promise<void> {
  const handler = table.get(command);
  if (!handler) throw new Error(`no handler for ${command}`);
  await handler(argument);
}
