// What the commands need from the assistant panel (its state and handlers) and from the window.
import { appPrompt, type AppDialogOptions } from '../../../lib/appDialogs';
import type { AiRuntimeApi, ExecResult } from '../../../types/api';
import type { ChatMode, DisplayMsg, ImageAttachment, ProviderId, StoredConversation } from '../../../types/aiConversation';
import { appendDisplayMsg } from '../conversation';
import type { ProviderDef } from '../providers';
import type { PaneView } from '../toolTargets';

export interface SlashCommandContext {
  provider: ProviderId | null;
  modelId: string | null;
  chatMode: ChatMode;
  displayMsgs: readonly DisplayMsg[];
  attachments: readonly ImageAttachment[];
  manualContexts: readonly { label: string }[];
  activeConversationId: string | null;
  sessionMemory: readonly string[];
  providers: Readonly<Record<ProviderId, ProviderDef>>;
  conversations: readonly StoredConversation[];
  apiKeys: Readonly<Partial<Record<ProviderId, string>>>;
  /** Turns started in the open conversation. */
  turnCount: number;
  /** The workspace's panes as they are now; the git commands run in one of its terminals. */
  paneView: () => PaneView;
  /** Takes an updater, so that a reply that arrives late lands on the list as it is then. */
  setDisplayMsgs: (update: (messages: DisplayMsg[]) => DisplayMsg[]) => void;
  /** False when the directory could not be added. */
  addCurrentDirectoryContext: () => Promise<boolean>;
  upsertConversation: (messages: DisplayMsg[], id?: string) => string;
  updateConversationTitle: (id: string, title: string) => void;
  startNewConversation: () => void;
  openModelPicker: () => void;
  openSettingsTab: () => void;
  /** Puts the text into the input and sends it on the next frame, as a queued prompt is sent. */
  sendAutomatically: (text: string) => void;
  clearSessionMemory: () => void;
}

/** The window's parts the commands use; tests hand in their own. */
export interface SlashServices {
  exec: (sessionId: string, command: string) => Promise<ExecResult>;
  writeClipboard: (text: string) => Promise<boolean>;
  prompt: (message: string, defaultValue?: string, options?: AppDialogOptions) => Promise<string | null>;
  runtime: Pick<AiRuntimeApi, 'getSnapshot' | 'getDiagnostics'> | undefined;
  storage: Storage;
  now: () => Date;
}

export function windowSlashServices(): SlashServices {
  return {
    exec: (sessionId, command) => window.api.ssh.exec({ sessionId, command }),
    writeClipboard: async (text) => (await window.api.clipboard.writeText(text)) !== false,
    prompt: appPrompt,
    runtime: window.api?.aiRuntime,
    storage: localStorage,
    now: () => new Date(),
  };
}

export function replyWith(context: SlashCommandContext, text: string): void {
  context.setDisplayMsgs((messages) => appendDisplayMsg(messages, { kind: 'assistant', content: text }));
}
