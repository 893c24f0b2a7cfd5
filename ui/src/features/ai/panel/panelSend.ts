// What the panel hands the sender for one send, and the sender's signature as the panel calls it.
import type { ChatMode, DisplayMsg, ImageAttachment, ProviderId, ToolDisplayMsg, ToolCallControl } from '../../../types/aiConversation';
import type { PendingQuestion } from '../../../types/aiRuntime';
import type { TodoListItem } from '../todoWrite';

/** A file or directory block the user added to the next message. */
export interface ManualContextEntry {
  id: string;
  label: string;
  content: string;
}

export type MessagesUpdate = DisplayMsg[] | ((previous: DisplayMsg[]) => DisplayMsg[]);

export interface PanelSendRequest {
  input: string;
  attachments: ImageAttachment[];
  /** A queued prompt sent when the turn before it ended. */
  automatic: boolean;
  provider: ProviderId;
  modelId: string;
  apiKeys: Partial<Record<ProviderId, string>>;
  chatMode: ChatMode;
  conversationId: string | null;
  messages: DisplayMsg[];
  signal: AbortSignal;
  setLoading(loading: boolean): void;
  setError(error: string | null): void;
  setMessages(update: MessagesUpdate): void;
  setTodoItems(items: TodoListItem[]): void;
  setCurrentActivity(activity: string | null): void;
  resolveInjectedContext(text: string): Promise<{ context: string; labels: string[] }>;
  upsertConversation(messages: DisplayMsg[], id?: string): string;
  updateConversationTitle(id: string, title: string): void;
  resetDraftState(): void;
  appendAssistantMessage(): void;
  appendAssistantChunk(chunk: string): void;
  addCard(card: ToolDisplayMsg): void;
  readSessionNotes(): string[];
  appendSessionNote(line: string): void;
  askQuestion(question: Omit<PendingQuestion, 'id'>, control?: ToolCallControl): Promise<string>;
}

export type PanelSend = (request: PanelSendRequest) => Promise<void>;
