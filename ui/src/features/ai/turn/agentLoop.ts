// One provider turn as a loop: ask the model, run the tools it calls, answer them, ask again.
import type { AgentLoopResult, AgentStopReason, ApiMessage, OpenAICompatToolCall, ToolRunner } from '../../../types/aiConversation';
import { trimToolOutput } from '../conversation';
import { getContextWindowForModel, maxOutputForModel } from '../modelTables';
import { isAbortError, errorMessage, type QuerySource, type RateLimitListener } from '../providerRequest';
import { classifyFinishReason, streamOpenAICompatOnce, type ToolDef } from '../providerStream';
import { addToSessionCost } from '../sessionCost';
import { sleepOn, systemClock, type Clock } from './clock';
import { contextLimits, createOutputBudget, estimateLoopTokens, iterationDelayMs, normalizeOpenAIMessages } from './loopMessages';
import { createDoomLoopDetector, dedupeToolRun, runToolsOrdered, type DedupeCache } from './toolBatch';

export const CONTEXT_FULL_TEXT = 'Context window is full. Please start a new conversation.';
export const CONTENT_FILTER_TEXT = 'The model declined to respond to this request (content policy).';
export const EMPTY_RESPONSE_TEXT = 'Empty response received. Please try again.';
export const ABORTED_TOOL_TEXT = 'Request aborted by user';
export const RESUME_TEXT =
  'Your previous response was cut off by the output limit. Resume exactly where it stopped, without apology or recap, and split the remaining work into smaller pieces.';
export const ESCALATED_MAX_TOKENS = 16384;
export const MAX_OUTPUT_TOKENS_CEILING = 65536;
export const MAX_LENGTH_RESUMES = 3;

export const malformedCallsText = (dropped: number) =>
  `Your previous response included ${dropped} malformed tool call(s) with missing id or name. Try again with proper tool_call structure, or respond with plain text if no tool is needed.`;

export type StreamCompletion = typeof streamOpenAICompatOnce;

export interface AgentLoopParams {
  baseUrl: string;
  model: string;
  apiKey: string;
  messages: ApiMessage[];
  toolDefs: ToolDef[];
  systemNote: string | null;
  onTextChunk: (chunk: string) => void;
  runTool: ToolRunner;
  signal?: AbortSignal;
  maxIterations?: number;
  onRateLimit?: RateLimitListener;
  /** Shrinks the conversation when it nears or overflows the window; null leaves it. */
  onContextOverflow?: (messages: ApiMessage[]) => Promise<ApiMessage[] | null>;
  /** Clears old tool results when the conversation passes a quarter of the window. */
  microCompact?: (messages: ApiMessage[]) => ApiMessage[];
  maxRetries?: number;
  querySource?: QuerySource;
  stream?: StreamCompletion;
  clock?: Clock;
  random?: () => number;
}

const isReasoningModel = (model: string) => model.startsWith('o1') || model.startsWith('o3');

function systemMessages(model: string, note: string | null): ApiMessage[] {
  if (!note) return [];
  return [{ role: isReasoningModel(model) ? 'developer' : 'system', content: note }];
}

interface ParsedCall {
  call: OpenAICompatToolCall;
  input: Record<string, unknown>;
  parseError: string | null;
}

function parseCall(call: OpenAICompatToolCall): ParsedCall {
  const raw = call.function.arguments;
  if (raw.trim() === '') return { call, input: {}, parseError: null };
  try {
    const parsed: unknown = JSON.parse(raw);
    const input = parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : {};
    return { call, input, parseError: null };
  } catch (error) {
    return { call, input: {}, parseError: `Error: Malformed tool input JSON: ${errorMessage(error)}. Raw fragment: ${raw.slice(0, 200)}` };
  }
}

/** Settles when the signal aborts (never without one). */
const abortOf = (signal?: AbortSignal) =>
  new Promise<'aborted'>((resolve) => {
    if (!signal) return;
    if (signal.aborted) resolve('aborted');
    else signal.addEventListener('abort', () => resolve('aborted'), { once: true });
  });

export async function callOpenAICompat(params: AgentLoopParams): Promise<AgentLoopResult> {
  const stream = params.stream ?? streamOpenAICompatOnce;
  const clock = params.clock ?? systemClock;
  const random = params.random ?? Math.random;
  const maxIterations = params.maxIterations ?? 8;
  const systemNote = params.systemNote ?? '';
  const system = systemMessages(params.model, params.systemNote);
  const limits = contextLimits(getContextWindowForModel(params.model));
  const toolsOffered = params.toolDefs.length > 0;
  const detector = createDoomLoopDetector();
  const cache: DedupeCache = new Map();
  const appended: ApiMessage[] = [];
  let messages = [...params.messages];
  const append = (message: ApiMessage) => {
    appended.push(message);
    messages.push(message);
  };
  const result = (text: string, stopReason: AgentStopReason, hadToolCalls: boolean, iterationsUsed: number): AgentLoopResult => ({
    text,
    appendedMessages: appended,
    iterationsUsed,
    stopReason,
    hadToolCalls,
  });

  let maxTokensOverride = 0;
  let escalated = false;
  let resumes = 0;
  let overflowTried = false;
  let previousHadToolError = false;
  let lastText = '';
  let repeat = false;
  let iteration = 0;

  for (; iteration < maxIterations; iteration++) {
    if (iteration > 0 && !repeat && !params.signal?.aborted) {
      params.onRateLimit?.();
      await sleepOn(clock, iterationDelayMs(iteration, previousHadToolError, random), params.signal);
    }
    repeat = false;
    messages = normalizeOpenAIMessages(messages);
    let estimate = estimateLoopTokens(systemNote, messages);
    if (estimate > limits.microCompact && params.microCompact) {
      messages = normalizeOpenAIMessages(params.microCompact(messages));
      estimate = estimateLoopTokens(systemNote, messages);
    }
    if (params.onContextOverflow && estimate > limits.proactive) {
      try {
        const compacted = await params.onContextOverflow(messages);
        if (compacted) {
          messages = compacted;
          estimate = estimateLoopTokens(systemNote, messages);
        }
      } catch {
        // A compaction that fails leaves the conversation as it was.
      }
    }
    if (estimate > limits.blocking) return result(CONTEXT_FULL_TEXT, 'doom_loop', false, iteration + 1);

    let step;
    try {
      step = await stream(
        params.baseUrl, params.model, params.apiKey, messages, params.toolDefs, system, params.onTextChunk, params.signal,
        params.onRateLimit, maxTokensOverride, params.maxRetries ?? 10, params.querySource ?? 'foreground',
      );
    } catch (error) {
      if (isAbortError(error) || params.signal?.aborted) return result(lastText, 'aborted', false, iteration + 1);
      if (errorMessage(error).includes('CONTEXT_OVERFLOW') && !overflowTried && params.onContextOverflow) {
        overflowTried = true;
        const compacted = await params.onContextOverflow(messages).catch(() => null);
        if (compacted) {
          messages = compacted;
          repeat = true;
          iteration--;
          continue;
        }
      }
      throw error;
    }
    lastText = step.text;
    if (step.inputTokens > 0 || step.outputTokens > 0) {
      addToSessionCost({ modelId: params.model, inputTokens: step.inputTokens, outputTokens: step.outputTokens });
    }
    const finish = classifyFinishReason(step.finishReason);
    if (finish === 'function_call_legacy') console.warn('[agentLoop] finish_reason=function_call (legacy functions API) — treating as stop');
    if (finish === 'content_filter') {
      append({ role: 'assistant', content: CONTENT_FILTER_TEXT });
      return result(CONTENT_FILTER_TEXT, 'completed', false, iteration + 1);
    }

    if (!toolsOffered || step.toolCalls.length === 0) {
      if (finish === 'length' && !escalated) {
        escalated = true;
        maxTokensOverride = Math.min(MAX_OUTPUT_TOKENS_CEILING, maxOutputForModel(params.model) ?? ESCALATED_MAX_TOKENS);
        continue;
      }
      if (finish === 'length' && resumes < MAX_LENGTH_RESUMES) {
        resumes++;
        if (step.text) append({ role: 'assistant', content: step.text });
        append({ role: 'user', content: RESUME_TEXT });
        continue;
      }
      const ended = step.finishReason === 'stop' || step.finishReason === 'end_turn';
      if (!step.text && !ended && iteration === 0) {
        await sleepOn(clock, 1000, params.signal);
        append({ role: 'user', content: EMPTY_RESPONSE_TEXT });
        continue;
      }
      if (step.text) append({ role: 'assistant', content: step.text });
      return result(step.text, 'completed', false, iteration + 1);
    }

    escalated = false;
    resumes = 0;
    overflowTried = false;
    const kept = step.toolCalls.filter((call) => call.id && call.function.name);
    if (kept.length === 0) {
      if (step.text) append({ role: 'assistant', content: step.text });
      append({ role: 'user', content: malformedCallsText(step.toolCalls.length) });
      continue;
    }
    append({ role: 'assistant', content: step.text || null, tool_calls: kept });

    let hadToolError = false;
    let detectorFired = false;
    const parsed = kept.map(parseCall);
    const outputs: Array<string | undefined> = parsed.map(() => undefined);
    const batch = runToolsOrdered(
      parsed.map((entry, index) => ({ ...entry, index, name: entry.call.function.name })),
      async ({ call, input, parseError, index }) => {
        let output: string;
        if (parseError) {
          hadToolError = true;
          output = parseError;
        } else {
          const refusal = detector.check(call.function.name, input);
          if (refusal) {
            hadToolError = true;
            detectorFired = true;
            output = refusal;
          } else {
            output = await dedupeToolRun(cache, call.function.name, input, () => params.runTool(call.function.name, input, { toolCallId: call.id }));
            detector.recordResult(output);
          }
        }
        outputs[index] = output;
        return output;
      },
    );
    const finished = await Promise.race([batch, abortOf(params.signal)]);
    if (finished === 'aborted') {
      parsed.forEach(({ call }, index) => {
        const output = outputs[index];
        append({ role: 'tool', tool_call_id: call.id, content: output === undefined ? ABORTED_TOOL_TEXT : trimToolOutput(output) });
      });
      return result(lastText, 'aborted', true, iteration + 1);
    }
    const budget = createOutputBudget();
    finished.forEach((output, index) => {
      if (output.startsWith('Error:')) hadToolError = true;
      append({ role: 'tool', tool_call_id: parsed[index].call.id, content: budget(trimToolOutput(output)) });
    });
    previousHadToolError = hadToolError;
    if (detectorFired) {
      if (lastText) append({ role: 'assistant', content: lastText });
      return result(lastText, 'doom_loop', true, iteration + 1);
    }
  }
  if (lastText) append({ role: 'assistant', content: lastText });
  return result(lastText, 'max_iterations', true, iteration);
}
