import type { ProviderId } from '../../types/aiConversation';
import { loadProviderConfig, providerApiBase } from './providerConfig';
import { chatRequestInit, fetchJson } from './providerRequest';
import { normalizeTitle } from './textRules';

const TITLE_TIMEOUT_MS = 8000;
const FIELD_LIMIT = 200;

/** The small model each provider labels tool batches with, whatever the session's model is. */
export const LABEL_MODELS: Record<ProviderId, string> = {
  anthropic: 'claude-haiku-4-5-20251001',
  openai: 'gpt-4o-mini',
  openrouter: 'openai/gpt-4o-mini',
};

const TITLE_INSTRUCTION = 'Summarize this conversation in 4 words or fewer for use as a title. Reply with only the title and no punctuation.';
const LABEL_INSTRUCTION = [
  'Write a label of at most 8 words for the tool calls below: a past-tense verb and the most distinctive noun.',
  'No articles or connectors, no trailing period. Examples:',
  'Read nginx config',
  'Restarted docker service',
  'Listed home directory files',
  'Checked disk usage',
  'Edited crontab entry',
].join('\n');

export function firstChoiceContent(data: unknown): string {
  const choices = (data as { choices?: Array<{ message?: { content?: unknown } }> } | null)?.choices;
  const content = choices?.[0]?.message?.content;
  return typeof content === 'string' ? content.trim() : '';
}

/** The headers a provider wants beside the key: OpenRouter asks who refers the request. */
export async function providerHeaders(provider: ProviderId): Promise<Record<string, string>> {
  if (provider !== 'openrouter') return {};
  return { 'HTTP-Referer': (await loadProviderConfig()).openrouterReferer };
}

/**
 * A short title for a new conversation, or the empty text: the call gets 8 s, after which it is
 * abandoned and its connection closed; every failure gives the empty text.
 */
export async function generateConversationTitle(provider: ProviderId, modelId: string, apiKey: string, firstUserMessage: string): Promise<string> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), TITLE_TIMEOUT_MS);
  try {
    const url = `${await providerApiBase(provider)}/chat/completions`;
    const body = { model: modelId, messages: [{ role: 'user', content: `${TITLE_INSTRUCTION}\n\n${firstUserMessage.trim()}` }] };
    const data = await fetchJson(url, chatRequestInit(apiKey, body, controller.signal), 'background');
    return normalizeTitle(firstChoiceContent(data));
  } catch {
    return '';
  } finally {
    clearTimeout(timer);
  }
}

export interface AutoTitleRequest {
  /** True when no conversation is active and none had entries before this send. */
  isNewConversation: boolean;
  provider: ProviderId | null;
  modelId: string | null;
  apiKey: string;
  typedText: string;
  contextLabels?: readonly string[];
  /** Sets the conversation's title (and its `updatedAt`). */
  applyTitle(title: string): void;
}

/** Asks for a title for a new conversation with a provider, a model and a first text; a title that comes back is applied. */
export async function maybeAutoGenerateTitle(request: AutoTitleRequest): Promise<void> {
  const firstText = request.typedText.trim() || request.contextLabels?.[0]?.trim() || '';
  if (!request.isNewConversation || !request.provider || !request.modelId || !firstText) return;
  const title = await generateConversationTitle(request.provider, request.modelId, request.apiKey, firstText);
  if (title) request.applyTitle(title);
}

export interface FinishedTool {
  name: string;
  input: unknown;
  /** At most 400 characters, cut by the caller. */
  output: string;
}

function clip(text: string): string {
  return text.length > FIELD_LIMIT ? `${text.slice(0, FIELD_LIMIT - 3)}...` : text;
}

function inputText(input: unknown): string {
  try {
    return JSON.stringify(input) ?? '[unserializable]';
  } catch {
    return '[unserializable]';
  }
}

export function toolBatchText(tools: FinishedTool[]): string {
  return tools.map((tool) => `Tool: ${tool.name}\nInput: ${clip(inputText(tool.input))}\nOutput: ${clip(tool.output)}`).join('\n\n');
}

/** A few words naming what a finished tool batch did, or the empty text; failures give the empty text. */
export async function generateToolBatchSummary(tools: FinishedTool[], provider: ProviderId, apiKey: string, signal?: AbortSignal): Promise<string> {
  if (tools.length === 0) return '';
  try {
    const url = `${await providerApiBase(provider)}/chat/completions`;
    const body = {
      model: LABEL_MODELS[provider],
      max_tokens: 24,
      temperature: 0,
      messages: [
        { role: 'system', content: LABEL_INSTRUCTION },
        { role: 'user', content: `Tools completed:\n\n${toolBatchText(tools)}\n\nLabel:` },
      ],
    };
    const data = await fetchJson(url, chatRequestInit(apiKey, body, signal, await providerHeaders(provider)), 'background');
    return firstChoiceContent(data);
  } catch {
    return '';
  }
}
