// The turn runtime's contract: the requests, events and records that pass between the panel's
// client and the runtime that runs a provider turn (window.api.aiRuntime).
import type { AgentStopReason, ApiMessage, ChatMode, DisplayMsg, ProviderId } from './aiConversation';

export interface RuntimeTurnRequest {
  conversationId?: string | null;
  provider: ProviderId;
  modelId: string;
  chatMode: ChatMode;
  messages: DisplayMsg[];
  system: string | null;
  iterCap: number;
  /** The terminal session that runs agent tools. */
  agentSessionId: string | null;
  /** The session that ask mode reads files from. */
  askFileSessionId: string | null;
  askRunCommandAvailable: boolean;
}

export interface RuntimeTurnResult {
  turnId: string;
  conversationId?: string | null;
  provider: ProviderId;
  modelId: string;
  text: string;
  appendedMessages: ApiMessage[];
  iterationsUsed: number;
  stopReason: AgentStopReason;
  hadToolCalls: boolean;
}

export interface RuntimeToolCallEnvelope {
  turnId: string;
  toolCallId: string;
  name: string;
  input: Record<string, unknown>;
}

export type RuntimeTurnStatus = 'starting' | 'running' | 'awaiting_tool' | 'completed' | 'error' | 'aborted';
export type RuntimeToolResultStatus = 'requested' | 'resolved' | 'cancelled' | 'error';
export type PlanPhase = 'idle' | 'interview' | 'draft' | 'finalized' | 'executing' | 'blocked';

interface RuntimeEventBase {
  turnId: string;
  conversationId?: string | null;
}

export type RuntimeEvent = RuntimeEventBase &
  (
    | { type: 'assistant_chunk'; chunk: string }
    | { type: 'tool_call'; toolCall: RuntimeToolCallEnvelope }
    | { type: 'tool_result'; toolCallId: string; toolName: string; status: RuntimeToolResultStatus; output: string }
    | { type: 'permission_request'; requestId: string; toolName: string; reason: string; input: Record<string, unknown> }
    | { type: 'question_request'; requestId: string; question: string; options?: string[] }
    | { type: 'status'; status: RuntimeTurnStatus; detail?: string }
    | { type: 'plan_phase'; phase: PlanPhase; detail?: string }
    | { type: 'turn_complete'; result: RuntimeTurnResult }
    | { type: 'turn_error'; error: string }
    | { type: 'compaction'; summary: string; keptCount: number }
  );

export type RuntimeStoredEvent = RuntimeEvent & { id: string; createdAt: string };

export interface RuntimeTurnSnapshot {
  turnId: string;
  status: 'running' | 'completed' | 'error' | 'aborted';
  provider: ProviderId;
  modelId: string;
  startedAt: string;
  updatedAt: string;
  error?: string;
}

export type AgentTaskStatus = 'pending' | 'in_progress' | 'completed' | 'blocked' | 'stopped' | 'cancelled' | 'failed';

/** The process a background command started; set by `run_command` alone, never from the model's words. */
export interface BackgroundProcessFacts {
  pid: string;
  sessionId: string;
  logPath: string;
}

export interface AgentRuntimeTaskRecord {
  id: string;
  subject: string;
  description?: string;
  activeForm: string;
  status: AgentTaskStatus;
  owner?: string;
  blocks?: string[];
  blockedBy?: string[];
  metadata?: Record<string, unknown>;
  planStepId?: string;
  output?: string;
  backgroundProcess?: BackgroundProcessFacts;
  createdAt: string;
  updatedAt: string;
}

export type AgentPermissionMode = 'default' | 'accept_edits' | 'bypass_permissions';

export interface AgentRuntimePlanRecord {
  conversationId: string;
  slug: string;
  title: string;
  summary: string;
  content: string;
  phase: PlanPhase;
  previousPermissionMode?: AgentPermissionMode;
  steps: Array<{ id: string; text: string }>;
  assumptions: string[];
  tests: string[];
  createdAt: string;
  updatedAt: string;
}

interface RuntimeDiagnosticBase {
  id: string;
  timestamp: string;
  conversationId?: string;
}

/** One entry of the assistant's diagnostics log. */
export type AgentRuntimeEvent = RuntimeDiagnosticBase &
  (
    | { type: 'tool'; toolName: string; status: 'success' | 'error' | 'cancelled'; durationMs: number; detail?: string }
    | { type: 'permission'; toolName: string; action: 'allow' | 'ask' | 'deny'; reason: string }
    | { type: 'compaction'; action: 'success' | 'failed' | 'skipped'; detail?: string }
    | { type: 'subagent'; action: 'spawned' | 'completed' | 'failed' | 'deduped'; detail?: string }
    | {
        type: 'provider';
        provider: string;
        modelId: string;
        status: 'success' | 'rate_limit' | 'auth' | 'overload' | 'network' | 'error';
        detail?: string;
      }
  );

export interface PendingQuestion {
  id: string;
  question: string;
  options?: string[];
}

/** A sub-agent the agent asks for: its task text, the permission mode it runs in, and the model's extras. */
export interface SubAgentRequest {
  /** The description, a blank line and the prompt; the prompt alone without a description. */
  task: string;
  mode: AgentPermissionMode;
  model?: string;
  name?: string;
  team_name?: string;
  isolation?: string;
  cwd?: string;
  toolCallId?: string;
}

export type RuntimeCompactionRecord = Extract<RuntimeStoredEvent, { type: 'compaction' }>;

/** Records of the runtime's own keeping; this runtime keeps none and answers empty shapes. */
export interface RuntimeConversationState {
  conversationId: string;
  updatedAt: string;
  lastTurnId?: string;
  provider?: ProviderId;
  modelId?: string;
  plan?: AgentRuntimePlanRecord | null;
  tasks?: AgentRuntimeTaskRecord[];
  diagnostics?: AgentRuntimeEvent[];
  pendingQuestion?: PendingQuestion | null;
  compactions?: RuntimeCompactionRecord[];
}

export interface RuntimeSnapshot {
  conversation: RuntimeConversationState | null;
  turns: RuntimeTurnSnapshot[];
}

export interface RuntimeConversationSyncPayload {
  conversationId: string;
  plan?: AgentRuntimePlanRecord | null;
  tasks?: AgentRuntimeTaskRecord[];
  diagnostics?: AgentRuntimeEvent[];
  pendingQuestion?: PendingQuestion | null;
  compactions?: RuntimeCompactionRecord[];
}

export interface RuntimeLegacyMigrationPayload {
  plans?: Record<string, AgentRuntimePlanRecord>;
  tasks?: Record<string, AgentRuntimeTaskRecord[]>;
  diagnostics?: AgentRuntimeEvent[];
}

export interface ResolveToolInput {
  turnId: string;
  toolCallId: string;
  output: string;
}
