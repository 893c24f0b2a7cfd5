// Message rules of the turn loop: the clean-up before each request, the token estimate, the
// context limits and the per-batch output budget.
import type { ApiContentPart, ApiMessage } from '../../../types/aiConversation';

const contentParts = (content: ApiMessage['content']): ApiContentPart[] =>
  typeof content === 'string' ? [{ type: 'text', text: content }] : Array.isArray(content) ? content : [];

function merged(previous: ApiMessage, next: ApiMessage): ApiMessage {
  const content =
    typeof previous.content === 'string' && typeof next.content === 'string'
      ? `${previous.content}\n\n${next.content}`
      : [...contentParts(previous.content), ...contentParts(next.content)];
  const toolCalls = [...(previous.tool_calls ?? []), ...(next.tool_calls ?? [])];
  return { ...previous, content, ...(toolCalls.length > 0 ? { tool_calls: toolCalls } : {}) };
}

const isBlank = (content: ApiMessage['content']) => content === null || content === undefined || (typeof content === 'string' && content.trim() === '');

/** Joins neighbours of one role (tool results excepted), drops empty replies and leading non-user messages. */
export function normalizeOpenAIMessages(messages: readonly ApiMessage[]): ApiMessage[] {
  const joined: ApiMessage[] = [];
  for (const message of messages) {
    const last = joined[joined.length - 1];
    if (last && last.role === message.role && message.role !== 'tool') joined[joined.length - 1] = merged(last, message);
    else joined.push(message);
  }
  const kept = joined.filter((message) => !(message.role === 'assistant' && !message.tool_calls?.length && isBlank(message.content)));
  const first = kept.findIndex((message) => message.role === 'user' || message.role === 'system' || message.role === 'developer');
  return first < 0 ? [] : kept.slice(first);
}

const quarterTokens = (text: string) => Math.ceil(text.length / 4);

function messageTextLength(message: ApiMessage): number {
  if (typeof message.content === 'string') return quarterTokens(message.content);
  if (!Array.isArray(message.content)) return 0;
  let tokens = 0;
  for (const part of message.content as Array<Record<string, unknown>>) {
    if (typeof part.text === 'string') tokens += quarterTokens(part.text);
    if (typeof part.content === 'string') tokens += quarterTokens(part.content);
  }
  return tokens;
}

/** A quick estimate: four characters a token, four tokens of framing a message. */
export function estimateLoopTokens(systemNote: string, messages: readonly ApiMessage[]): number {
  return quarterTokens(systemNote) + 4 + messages.reduce((sum, message) => sum + 4 + messageTextLength(message), 0);
}

/** Windows below this size take their limits as shares of the window. */
export const SMALL_WINDOW_TOKENS = 64000;

export interface ContextLimits {
  /** Above it the compaction handler is asked to shrink the conversation. */
  proactive: number;
  /** Above it the turn ends with the context-full text. */
  blocking: number;
  /** Above it old tool results are cleared. */
  microCompact: number;
}

/**
 * The fixed reserves of a large window would leave a small one nothing (or less than nothing),
 * so below 64000 tokens the limits are 75 % and 90 % of the window.
 */
export function contextLimits(window: number): ContextLimits {
  const microCompact = Math.floor(window / 4);
  if (window < SMALL_WINDOW_TOKENS) return { proactive: Math.floor(window * 0.75), blocking: Math.floor(window * 0.9), microCompact };
  return { proactive: Math.max(0, window - 33000), blocking: window - 23000, microCompact };
}

export const OUTPUT_BUDGET_CHARS = 500000;
export const OUTPUT_BUDGET_MARKER = '[output budget exceeded]';

/** Counts a batch's outputs against its budget: what crosses it keeps what fits, later ones only the marker. */
export function createOutputBudget(limit = OUTPUT_BUDGET_CHARS): (output: string) => string {
  let left = limit;
  return (output) => {
    if (left <= 0) return OUTPUT_BUDGET_MARKER;
    if (output.length <= left) {
      left -= output.length;
      return output;
    }
    const kept = output.slice(0, left);
    left = 0;
    return `${kept}\n${OUTPUT_BUDGET_MARKER}`;
  };
}

/** The pause before iteration `i`: longer as the turn goes on, doubled after a tool error, with jitter. */
export function iterationDelayMs(iteration: number, hadToolError: boolean, random: () => number = Math.random): number {
  const base = iteration <= 3 ? 1000 : iteration <= 6 ? 2000 : 4000;
  return Math.round(base * (hadToolError ? 2 : 1) * (0.8 + 0.4 * random()));
}
