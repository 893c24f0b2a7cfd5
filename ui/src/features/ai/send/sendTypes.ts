// What the panel hands to one send: its state as it stands and the setters the send reports through.
import type { ChatMode, DisplayMsg, ImageAttachment, ProviderId, ToolDisplayMsg } from '../../../types/aiConversation';
import type { PendingQuestion } from '../../../types/aiRuntime';
import type { TodoListItem } from '../todoWrite';

/** The context blocks of the referenced paths and chosen contexts, with their labels. */
export interface InjectedContext {
  injectedContext: string;
  contextLabels: string[];
}

/** The tool executors, bound to the panel's message list. */
export interface SendExecutors {
  /** Puts a tool card into the conversation, before the streaming reply. */
  addCard: (card: ToolDisplayMsg) => void;
}

export interface SendParams {
  input: string;
  attachments: ImageAttachment[];
  provider: ProviderId | null;
  modelId: string;
  apiKeys: Partial<Record<ProviderId, string>>;
  chatMode: ChatMode;
  loading: boolean;
  activeConversationId: string | null;
  displayMsgs: DisplayMsg[];
  setLoading: (loading: boolean) => void;
  setError: (error: string | null) => void;
  /** A list, or a change of the panel's current list (a card or label may have come meanwhile). */
  setDisplayMsgs: (messages: DisplayMsg[] | ((current: DisplayMsg[]) => DisplayMsg[])) => void;
  setTodoItems: (items: TodoListItem[]) => void;
  setCurrentActivity: (activity: string | null) => void;
  resolveInjectedContext: (text: string) => Promise<InjectedContext>;
  /** Stores the messages in the given (else the active, else a new) conversation; returns its id. */
  upsertConversation: (messages: DisplayMsg[], id?: string) => string;
  updateConversationTitle: (id: string, title: string) => void;
  resetDraftState: () => void;
  /** Appends the empty assistant entry the reply streams into. */
  appendEmptyAssistantMessage: () => void;
  /** Appends a reply chunk to the last assistant entry. */
  appendAssistantChunk: (chunk: string) => void;
  /** Gives the running request's abort controller to the panel's Stop (null once it ended). */
  setAbortController: (controller: AbortController | null) => void;
  executors: SendExecutors;
  getSessionMemory: () => readonly string[];
  appendSessionMemory: (line: string) => void;
  /** Shows the question and resolves with the user's answer (empty when refused). */
  askQuestion: (question: PendingQuestion) => Promise<string>;
}
