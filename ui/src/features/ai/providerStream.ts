import { readSseStream, type SseEvent } from '../../lib/sse';
import type { ApiMessage, OpenAICompatToolCall } from '../../types/aiConversation';
import { maxOutputForModel } from './modelTables';
import {
  chatRequestInit,
  errorMessage,
  fetchWithRetry,
  FINAL_FAILURE_PREFIXES,
  isAbortError,
  isNetworkFailure,
  MAX_RETRIES_FAILURE,
  sleep,
  type QuerySource,
  type RateLimitListener,
} from './providerRequest';
import type { ProviderResponse } from '../../lib/providerTransport';

export const EMPTY_STREAM_FAILURE = 'Stream response body is null - provider returned empty response';

/** Calls `onEvent` for every server-sent event of the body; an abort cancels the body and rejects. */
export async function consumeSseStream(response: ProviderResponse, onEvent: (event: SseEvent) => void, signal?: AbortSignal): Promise<void> {
  if (!response.body) throw new Error(EMPTY_STREAM_FAILURE);
  await readSseStream(response.body, onEvent, signal);
}

export type FinishKind = 'stop' | 'tool_calls' | 'length' | 'content_filter' | 'function_call_legacy' | 'empty' | 'unknown';

export function classifyFinishReason(reason: string): FinishKind {
  switch (reason) {
    case 'stop':
    case 'end_turn':
      return 'stop';
    case 'tool_calls':
    case 'length':
    case 'content_filter':
      return reason;
    case 'function_call':
      return 'function_call_legacy';
    case '':
      return 'empty';
    default:
      console.warn(`[agentLoop] Unknown finish_reason "${reason}" — treating as stop`);
      return 'unknown';
  }
}

/** What one streamed completion gave. */
export interface StreamStepResult {
  text: string;
  toolCalls: OpenAICompatToolCall[];
  /** Empty when the provider sent none. */
  finishReason: string;
  inputTokens: number;
  outputTokens: number;
}

export type ToolDef = Record<string, unknown>;

const isReasoningModel = (model: string) => model.startsWith('o1') || model.startsWith('o3');

/** The request body of a streamed completion. */
export function buildStreamBody(model: string, messages: ApiMessage[], toolDefs: ToolDef[], systemMessages: ApiMessage[], maxTokensOverride = 0): Record<string, unknown> {
  const body: Record<string, unknown> = {
    model,
    messages: [...systemMessages, ...messages],
    stream: true,
    stream_options: { include_usage: true },
  };
  if (maxTokensOverride > 0) {
    const cap = maxOutputForModel(model);
    body.max_tokens = cap === undefined ? maxTokensOverride : Math.min(maxTokensOverride, cap);
  }
  if (model.startsWith('o3')) body.reasoning_effort = 'high';
  if (toolDefs.length > 0) {
    body.tools = toolDefs;
    if (!isReasoningModel(model)) body.tool_choice = 'auto';
  }
  return body;
}

interface StreamChunk {
  error?: { type?: string; message?: string };
  usage?: { prompt_tokens?: number; completion_tokens?: number };
  choices?: Array<{
    finish_reason?: string | null;
    delta?: {
      content?: string | null;
      tool_calls?: Array<{ index?: number; id?: string; function?: { name?: string; arguments?: string } }>;
    };
  }>;
}

/** Gathers one completion from its chunks: text, tool calls by index in order of first sight, usage. */
class CompletionAssembler {
  text = '';
  finishReason = '';
  inputTokens = 0;
  outputTokens = 0;
  private readonly calls = new Map<number, OpenAICompatToolCall>();

  constructor(private readonly onTextChunk: (chunk: string) => void) {}

  add(data: string): void {
    if (data === '[DONE]') return;
    const chunk = JSON.parse(data) as StreamChunk;
    if (chunk.error) throw new Error(`${chunk.error.type || 'api_error'}: ${chunk.error.message || 'Unknown streaming error'}`);
    if (chunk.usage) {
      this.inputTokens = chunk.usage.prompt_tokens ?? 0;
      this.outputTokens = chunk.usage.completion_tokens ?? 0;
    }
    const choice = chunk.choices?.[0];
    if (!choice) return;
    if (choice.finish_reason) this.finishReason = choice.finish_reason;
    const content = choice.delta?.content;
    if (content) {
      this.text += content;
      this.onTextChunk(content);
    }
    for (const fragment of choice.delta?.tool_calls ?? []) {
      const index = fragment.index ?? 0;
      let call = this.calls.get(index);
      if (!call) {
        call = { id: '', type: 'function', function: { name: '', arguments: '' } };
        this.calls.set(index, call);
      }
      if (!call.id && fragment.id) call.id = fragment.id;
      call.function.name += fragment.function?.name ?? '';
      call.function.arguments += fragment.function?.arguments ?? '';
    }
  }

  result(): StreamStepResult {
    return { text: this.text, toolCalls: [...this.calls.values()], finishReason: this.finishReason, inputTokens: this.inputTokens, outputTokens: this.outputTokens };
  }
}

const BODY_RETRIES = 3;
const BODY_RETRY_CAP_MS = 8000;

function passedOnAtOnce(error: unknown): boolean {
  const message = errorMessage(error);
  return isAbortError(error) || message === MAX_RETRIES_FAILURE || FINAL_FAILURE_PREFIXES.some((prefix) => message.startsWith(prefix));
}

/** A failure's text with the key taken out, for providers that echo what they were sent. */
export function withoutKey(error: unknown, apiKey: string): unknown {
  if (!apiKey || !(error instanceof Error) || !error.message.includes(apiKey)) return error;
  const cleaned = new Error(error.message.split(apiKey).join('[key]'));
  cleaned.name = error.name;
  return cleaned;
}

/**
 * One streamed chat completion. Text reaches `onTextChunk` as it arrives; a connection that
 * fails before or during the stream is sent again, at most three more times, each attempt
 * starting from nothing.
 */
export async function streamOpenAICompatOnce(
  baseUrl: string,
  model: string,
  apiKey: string,
  messages: ApiMessage[],
  toolDefs: ToolDef[],
  systemMessages: ApiMessage[],
  onTextChunk: (chunk: string) => void,
  signal?: AbortSignal,
  onRateLimit?: RateLimitListener,
  maxTokensOverride = 0,
  maxRetries = 10,
  querySource: QuerySource = 'foreground',
): Promise<StreamStepResult> {
  const url = `${baseUrl}/chat/completions`;
  const body = buildStreamBody(model, messages, toolDefs, systemMessages, maxTokensOverride);
  for (let resend = 0; ; resend++) {
    try {
      const response = await fetchWithRetry(url, chatRequestInit(apiKey, body, signal), maxRetries, onRateLimit, querySource);
      const assembler = new CompletionAssembler(onTextChunk);
      await consumeSseStream(response, (event) => assembler.add(event.data), signal);
      return assembler.result();
    } catch (error) {
      if (passedOnAtOnce(error) || signal?.aborted || !isNetworkFailure(errorMessage(error)) || resend >= BODY_RETRIES) throw withoutKey(error, apiKey);
      onRateLimit?.();
      await sleep(Math.min(500 * 2 ** resend, BODY_RETRY_CAP_MS), signal);
    }
  }
}
