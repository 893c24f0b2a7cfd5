import type { ChatMode, ProviderId } from '../../types/aiConversation';

export const ALL_PROVIDER_IDS: readonly ProviderId[] = ['anthropic', 'openai', 'openrouter'];

export interface ModelDef {
  id: string;
  label: string;
}

export interface ProviderDef {
  label: string;
  models: ModelDef[];
  description?: string;
}

export type OpenRouterModel = ModelDef;

export const OPENROUTER_MODELS_KEY = 'vantrel.v2.openrouterModels';
export const OPENROUTER_MODELS_CHANGED_EVENT = 'vantrel-openrouter-models-changed';

const DEFAULT_OPENROUTER_MODELS: OpenRouterModel[] = [
  { id: 'google/gemini-2.0-flash-001', label: 'Gemini 2.0 Flash' },
  { id: 'meta-llama/llama-3.3-70b-instruct', label: 'Llama 3.3 70B' },
  { id: 'anthropic/claude-sonnet-4-5', label: 'Claude Sonnet 4.5' },
];

const ANTHROPIC_MODELS: ModelDef[] = [
  { id: 'claude-opus-4-7', label: 'Claude Opus 4.7' },
  { id: 'claude-sonnet-4-6', label: 'Claude Sonnet 4.6' },
  { id: 'claude-opus-4-6', label: 'Claude Opus 4.6' },
  { id: 'claude-haiku-4-5-20251001', label: 'Claude Haiku 4.5' },
];

const OPENAI_MODELS: ModelDef[] = [
  { id: 'gpt-5.5', label: 'GPT-5.5' },
  { id: 'gpt-5.5-thinking', label: 'GPT-5.5 Thinking' },
  { id: 'gpt-4.1', label: 'GPT-4.1' },
  { id: 'gpt-4.1-mini', label: 'GPT-4.1 mini' },
  { id: 'gpt-4o', label: 'GPT-4o' },
  { id: 'gpt-4o-mini', label: 'GPT-4o mini' },
  { id: 'o3-mini', label: 'o3-mini' },
  { id: 'o1', label: 'o1' },
  { id: 'o1-mini', label: 'o1-mini' },
];

export const CHAT_MODE_META: Record<ChatMode, { label: string; accent: string; description: string }> = {
  chat: { label: 'Chat', accent: '#00d5ff', description: 'General conversation' },
  ask: { label: 'Ask', accent: '#34d399', description: 'Read files & inspect server' },
  agent: { label: 'Agent', accent: '#f59e0b', description: 'Execute commands & write files' },
};

export function isProviderId(value: unknown): value is ProviderId {
  return typeof value === 'string' && (ALL_PROVIDER_IDS as readonly string[]).includes(value);
}

/** The stored OpenRouter catalogue; the defaults when it is missing, unreadable or empty. */
export function readOpenRouterModels(storage: Storage = localStorage): OpenRouterModel[] {
  try {
    const stored: unknown = JSON.parse(storage.getItem(OPENROUTER_MODELS_KEY) ?? 'null');
    if (Array.isArray(stored) && stored.length > 0) return stored as OpenRouterModel[];
  } catch {
    // Unreadable: the defaults.
  }
  return DEFAULT_OPENROUTER_MODELS.map((model) => ({ ...model }));
}

export function saveOpenRouterModels(models: OpenRouterModel[], storage: Storage = localStorage, events: EventTarget = window): void {
  storage.setItem(OPENROUTER_MODELS_KEY, JSON.stringify(models));
  events.dispatchEvent(new Event(OPENROUTER_MODELS_CHANGED_EVENT));
}

/** The provider table, with the OpenRouter catalogue as stored at the time of the call. */
export function buildProviders(storage: Storage = localStorage): Record<ProviderId, ProviderDef> {
  return {
    anthropic: { label: 'Anthropic', models: ANTHROPIC_MODELS },
    openai: { label: 'OpenAI', models: OPENAI_MODELS },
    openrouter: {
      label: 'OpenRouter',
      models: readOpenRouterModels(storage),
      description: 'Supports claude-opus-4-7, claude-sonnet-4-6 and many other models via OpenRouter API',
    },
  };
}
