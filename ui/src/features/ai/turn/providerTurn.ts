// One turn of the assistant: the mode's tools, the conversation as chat-completions messages,
// the loop, and a diagnostics event of how the provider did.
import type { AgentStopReason, ApiMessage, ChatMode, DisplayMsg, ProviderId, ToolRunner } from '../../../types/aiConversation';
import { readAgentSettings, type RetryPolicy } from '../agentSettings';
import { buildOpenAICompatMessages } from '../apiMessages';
import { appendAgentRuntimeEvent } from '../diagnostics';
import { errorMessage } from '../providerRequest';
import { getRuntimeToolRegistry } from '../tools/providerTools';
import { createContextOverflowHandler, type OverflowTurn } from '../compaction/apiCompaction';
import { GLOBAL_BREAKER_KEY } from '../compaction/breaker';
import { microcompactApiMessages } from '../compaction/microCompact';
import type { Clock } from './clock';
import { callOpenAICompat, type AgentLoopParams, type StreamCompletion } from './agentLoop';

export interface ProviderCallParams {
  chatMode: ChatMode;
  activeProvider: ProviderId;
  providerModelId: string;
  apiKey: string;
  buildMsgs: DisplayMsg[];
  system: string | null;
  iterCap: number;
  agentSessionId: string | null;
  askFileSessionId: string | null;
  askRunCommandAvailable: boolean;
  appendAssistantChunk: (chunk: string) => void;
  runTool: ToolRunner;
  abortSignal?: AbortSignal;
  onRateLimit?: () => void;
  conversationId?: string | null;
  onCompacted?: (summary: string, keptCount: number) => void;
}

export interface RuntimeProviderOutcome {
  text: string;
  appendedMessages: ApiMessage[];
  iterationsUsed: number;
  stopReason: AgentStopReason;
  hadToolCalls: boolean;
  meta: { provider: ProviderId; modelId: string };
}

/** What a turn is run with besides its parameters; tests replace the provider call and the clock. */
export interface ProviderTurnDeps {
  /** The API base of a provider id (the build's addresses, or the test executable's). */
  apiBase(provider: ProviderId): Promise<string>;
  /** The API-layer compaction of one turn (the summary call's own by default). */
  contextOverflowHandler?: (turn: OverflowTurn) => NonNullable<AgentLoopParams['onContextOverflow']>;
  microCompact?: AgentLoopParams['microCompact'];
  stream?: StreamCompletion;
  clock?: Clock;
  random?: () => number;
  retryPolicy?: () => RetryPolicy;
}

export function requestRetriesFor(policy: RetryPolicy): number {
  if (policy === 'never') return 0;
  return policy === 'safe_once' ? 3 : 10;
}

type ProviderStatus = 'rate_limit' | 'auth' | 'overload' | 'network' | 'error';

const STATUS_WORDS: ReadonlyArray<[ProviderStatus, readonly string[]]> = [
  ['rate_limit', ['rate', '429']],
  ['auth', ['auth', 'unauthorized', '401', 'api key']],
  ['overload', ['overload', 'capacity', '529']],
  ['network', ['network', 'fetch', 'socket', 'econn']],
];

export function classifyProviderFailure(message: string): ProviderStatus {
  const lower = message.toLowerCase();
  return STATUS_WORDS.find(([, words]) => words.some((word) => lower.includes(word)))?.[0] ?? 'error';
}

export async function runProviderOnce(params: ProviderCallParams, deps: ProviderTurnDeps): Promise<RuntimeProviderOutcome> {
  const { defs } = getRuntimeToolRegistry({
    provider: params.activeProvider,
    chatMode: params.chatMode,
    agentSessionId: params.agentSessionId,
    askFileSessionId: params.askFileSessionId,
    askRunCommandAvailable: params.askRunCommandAvailable,
  });
  const meta = { provider: params.activeProvider, modelId: params.providerModelId };
  const event = { type: 'provider' as const, ...meta, ...(params.conversationId ? { conversationId: params.conversationId } : {}) };
  const policy = deps.retryPolicy?.() ?? readAgentSettings().agentRuntime.retryPolicy;
  try {
    const baseUrl = await deps.apiBase(params.activeProvider);
    const result = await callOpenAICompat({
      baseUrl,
      model: params.providerModelId,
      apiKey: params.apiKey,
      messages: buildOpenAICompatMessages(params.buildMsgs),
      toolDefs: defs.map((def) => ({ ...def })),
      systemNote: params.system,
      onTextChunk: params.appendAssistantChunk,
      runTool: params.runTool,
      signal: params.abortSignal,
      maxIterations: params.iterCap,
      onRateLimit: params.onRateLimit,
      onContextOverflow: (deps.contextOverflowHandler ?? createContextOverflowHandler)({
        provider: params.activeProvider,
        apiKey: params.apiKey,
        conversationKey: params.conversationId || GLOBAL_BREAKER_KEY,
        signal: params.abortSignal,
        onCompacted: params.onCompacted,
      }),
      microCompact: deps.microCompact ?? microcompactApiMessages,
      maxRetries: requestRetriesFor(policy),
      stream: deps.stream,
      clock: deps.clock,
      random: deps.random,
    });
    appendAgentRuntimeEvent({ ...event, status: 'success' }, { secrets: [params.apiKey] });
    return { ...result, meta };
  } catch (error) {
    const message = errorMessage(error);
    appendAgentRuntimeEvent({ ...event, status: classifyProviderFailure(message), detail: message.slice(0, 240) }, { secrets: [params.apiKey] });
    throw error;
  }
}
