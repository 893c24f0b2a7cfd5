// The assistant's conversation records: what the panel shows and stores, and the
// chat-completions messages sent to a provider. Shared by the assistant and its runtime contract.

export type ProviderId = 'anthropic' | 'openai' | 'openrouter';

export type ChatMode = 'chat' | 'ask' | 'agent';

export interface ImageAttachment {
  id: string;
  name: string;
  mimeType: string;
  /** A base64 data URL. */
  dataUrl: string;
}

export interface AssistantToolCallBlock {
  id: string;
  name: string;
  input: Record<string, unknown>;
}

export interface ThinkingBlock {
  type: 'thinking';
  thinking: string;
  signature: string;
}

export interface RedactedThinkingBlock {
  type: 'redacted_thinking';
  data: string;
}

export interface FileDiffLine {
  kind: 'context' | 'add' | 'remove';
  text: string;
  oldNumber: number | null;
  newNumber: number | null;
}

export type FileDiffBlock = { type: 'lines'; lines: FileDiffLine[] } | { type: 'skip'; count: number };

export interface FileDiffPreview {
  path: string;
  mode: 'created' | 'updated' | 'deleted' | 'unchanged';
  additions: number;
  deletions: number;
  blocks: FileDiffBlock[];
}

export interface UserDisplayMsg {
  id?: string;
  kind: 'user';
  content: string;
  attachments?: ImageAttachment[];
  /** File and directory blocks that travel ahead of the typed text. */
  injectedContext?: string;
  contextLabels?: string[];
}

export interface AssistantDisplayMsg {
  id?: string;
  kind: 'assistant';
  content: string;
  toolCalls?: AssistantToolCallBlock[];
  thinkingBlocks?: ThinkingBlock[];
  redactedThinkingBlocks?: RedactedThinkingBlock[];
  toolBatchSummary?: string;
}

export type ToolCardStatus = 'approved' | 'cancelled' | 'error';

export interface ToolDisplayMsg {
  id?: string;
  kind: 'tool';
  command: string;
  output: string;
  status: ToolCardStatus;
  sessionId?: string | null;
  fileDiff?: FileDiffPreview;
  toolCallId?: string;
  toolName?: string;
  toolInput?: Record<string, unknown>;
  /** The file before a write; `content` null means it did not exist, and no undo is offered. */
  undoSnapshot?: { path: string; content: string | null };
  /** The user wrote the snapshot back; kept with the conversation. */
  undone?: boolean;
}

export interface CompactionDisplayMsg {
  id?: string;
  kind: 'compaction';
  summary: string;
  omittedCount: number;
  triggerReason?: string;
  sourceProvider?: ProviderId;
}

export type DisplayMsg = UserDisplayMsg | AssistantDisplayMsg | ToolDisplayMsg | CompactionDisplayMsg;

export interface StoredConversation {
  id: string;
  title: string;
  createdAt: string;
  updatedAt: string;
  messages: DisplayMsg[];
}

export type ApiContentPart = { type: 'text'; text: string } | { type: 'image_url'; image_url: { url: string } };

export interface OpenAICompatToolCall {
  id: string;
  type: 'function';
  function: { name: string; arguments: string };
}

export interface ApiMessage {
  role: 'system' | 'developer' | 'user' | 'assistant' | 'tool';
  content: string | null | ApiContentPart[];
  tool_calls?: OpenAICompatToolCall[];
  tool_call_id?: string;
}

export type AgentStopReason = 'completed' | 'doom_loop' | 'max_iterations' | 'aborted';

export interface AgentLoopResult {
  text: string;
  appendedMessages: ApiMessage[];
  iterationsUsed: number;
  stopReason: AgentStopReason;
  hadToolCalls: boolean;
}

/**
 * A running tool call as its time-out wrapper keeps it. The runner hands it to `waitForUser`, so
 * that time spent waiting for the user is not counted as tool time.
 */
export interface ToolCallControl {
  /** Stops the call's time-out clock; the returned function starts it again (once). */
  holdClock(): () => void;
  /** Aborted once the call has been answered without its runner: timed out or aborted. */
  readonly ended: AbortSignal;
  /** True once the call has waited for the user; such a call is never run a second time. */
  readonly waitedForUser: boolean;
  noteUserWait(): void;
}

export interface ToolCallMeta {
  toolCallId?: string;
  /** Set by the pipeline's time-out wrapper for the runners inside it. */
  control?: ToolCallControl;
  /** Told when the call waits for the user; the pipeline then never runs it a second time. */
  onUserWait?: () => void;
}

/** Runs one tool; an output that begins "Error:" is a failed call. */
export type ToolRunner = (name: string, input: Record<string, unknown>, meta?: ToolCallMeta) => Promise<string>;
