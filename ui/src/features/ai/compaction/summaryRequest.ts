// Summary requests of both compaction layers and the conversation texts they send.
import type { ApiMessage, DisplayMsg, ProviderId } from '../../../types/aiConversation';
import { userMessageApiText } from '../conversation';
import { providerApiBase } from '../providerConfig';
import { chatRequestInit, fetchJson } from '../providerRequest';
import { firstChoiceContent, LABEL_MODELS, providerHeaders } from '../sideCalls';
import { compactionSystemPrompt } from './compactPrompt';

export const SUMMARY_TIMEOUT_MS = 28000;
export const SUMMARY_MAX_TOKENS = 4096;
export const CLEARED_TOOL_RESULT = '[Old tool result content cleared]';
export const IMAGE_OMITTED = '[image omitted for compaction]';
const TOOL_CARD_CHARS = 500;
const TOOL_RESULT_CHARS = 300;
const TOOL_USE_CHARS = 200;

/**
 * The model a provider summarises with, whatever the session's model is; null for a provider that
 * is not asked. OpenRouter names models by their maker, as the tool-batch label call does.
 */
export function summaryModelFor(provider: ProviderId): string | null {
  return provider === 'openai' || provider === 'openrouter' ? LABEL_MODELS[provider] : null;
}

/** The summary block alone, headed "Summary:", without the analysis before it. */
export function formatCompactSummary(raw: string): string {
  return raw
    .replace(/<analysis>[\s\S]*?<\/analysis>/, '')
    .replace(/<summary>([\s\S]*?)<\/summary>/, (_, inner: string) => `Summary:\n${inner.trim()}`)
    .replace(/\n\s*\n(\s*\n)+/g, '\n\n')
    .trim();
}

/** One display entry as a summary request reads it; empty for an assistant entry without text. */
export function msgToText(entry: DisplayMsg): string {
  switch (entry.kind) {
    case 'user':
      return [`User: ${userMessageApiText(entry)}`, ...(entry.attachments ?? []).map(() => IMAGE_OMITTED)].join('\n');
    case 'assistant':
      return entry.content ? `Assistant: ${entry.content}` : '';
    case 'tool': {
      const output = entry.output.length > TOOL_CARD_CHARS ? `${entry.output.slice(0, TOOL_CARD_CHARS)}… [truncated]` : entry.output;
      return `Tool(${entry.command}): ${output}`;
    }
    case 'compaction':
      return `[Previous summary]: ${entry.summary}`;
  }
}

export const displayEntriesText = (entries: readonly DisplayMsg[]) => entries.map(msgToText).filter((text) => text !== '').join('\n\n');

// Tool messages are the results of calls, the calls are the assistant's tool uses.
function apiMessageLines(message: ApiMessage): string[] {
  const lines: string[] = [];
  if (message.role === 'tool') {
    const content = typeof message.content === 'string' ? message.content : '';
    if (content.trim() && content !== CLEARED_TOOL_RESULT) lines.push(`tool_result: ${content.slice(0, TOOL_RESULT_CHARS)}`);
    return lines;
  }
  if (typeof message.content === 'string') {
    if (message.content.trim()) lines.push(`${message.role}: ${message.content.trim()}`);
  } else if (Array.isArray(message.content)) {
    for (const part of message.content) {
      const text = part.type === 'text' ? part.text.trim() : IMAGE_OMITTED;
      if (text) lines.push(`${message.role}: ${text}`);
    }
  }
  for (const call of message.tool_calls ?? []) lines.push(`tool_use(${call.function.name}): ${call.function.arguments.slice(0, TOOL_USE_CHARS)}`);
  return lines;
}

export const apiMessagesText = (messages: readonly ApiMessage[]) => messages.flatMap(apiMessageLines).join('\n\n');

/**
 * Asks the provider's summary model for a summary of the text; null when the provider is not
 * asked, the request fails, answers no content or takes longer than 28 s (its own abort, which
 * the caller's abort also sets off).
 */
async function requestSummary(provider: ProviderId, apiKey: string, conversation: string, signal?: AbortSignal, customInstructions?: string): Promise<string | null> {
  const model = summaryModelFor(provider);
  if (!model || conversation === '') return null;
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), SUMMARY_TIMEOUT_MS);
  const onAbort = () => controller.abort();
  if (signal?.aborted) controller.abort();
  signal?.addEventListener('abort', onAbort, { once: true });
  try {
    const url = `${await providerApiBase(provider)}/chat/completions`;
    const body = {
      model,
      max_tokens: SUMMARY_MAX_TOKENS,
      messages: [
        { role: 'system', content: compactionSystemPrompt(customInstructions) },
        { role: 'user', content: `Summarize this conversation:\n\n${conversation}` },
      ],
    };
    const content = firstChoiceContent(await fetchJson(url, chatRequestInit(apiKey, body, controller.signal, await providerHeaders(provider)), 'background'));
    return content ? formatCompactSummary(content) : null;
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener('abort', onAbort);
  }
}

export function fetchCompactionSummary(provider: ProviderId, apiKey: string, entries: readonly DisplayMsg[], signal?: AbortSignal, customInstructions?: string): Promise<string | null> {
  return requestSummary(provider, apiKey, displayEntriesText(entries), signal, customInstructions);
}

export function fetchApiMessageCompactionSummary(provider: ProviderId, apiKey: string, messages: readonly ApiMessage[], signal?: AbortSignal): Promise<string | null> {
  return requestSummary(provider, apiKey, apiMessagesText(messages), signal);
}
