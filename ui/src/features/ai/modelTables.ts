/** The most output tokens each model may be asked for. */
export const MODEL_MAX_OUTPUT: Readonly<Record<string, number>> = {
  'gpt-5.5': 128000,
  'gpt-4o': 16384,
  'gpt-4o-mini': 16384,
  'gpt-4.1': 32768,
  'gpt-4.1-mini': 32768,
  o1: 100000,
  'o3-mini': 100000,
  'o4-mini': 100000,
};

/** The cap of the model key that equals the id or starts it followed by "-", the longest key first. */
export function maxOutputForModel(modelId: string): number | undefined {
  const key = Object.keys(MODEL_MAX_OUTPUT)
    .sort((a, b) => b.length - a.length)
    .find((candidate) => modelId === candidate || modelId.startsWith(`${candidate}-`));
  return key === undefined ? undefined : MODEL_MAX_OUTPUT[key];
}

// Tested in order on the lower-cased id; the first row with a matching substring wins.
const CONTEXT_WINDOWS: ReadonlyArray<[readonly string[], number]> = [
  [['claude-opus-4-7', 'claude'], 200000],
  [['gpt-5.5'], 1047576],
  [['gpt-4.1'], 1047576],
  [['o4-mini', 'o3', 'o1'], 200000],
  [['gpt-4o'], 128000],
  [['gpt-4-turbo', 'gpt-4-1106', 'gpt-4-0125'], 128000],
  [['gpt-4'], 8192],
  [['gpt-3.5-turbo-16k', 'gpt-3.5'], 16385],
  [['mistral-large', 'mistral-medium'], 128000],
  [['mistral', 'mixtral'], 32768],
  [['gemma'], 8192],
  [['deepseek-v3', 'deepseek-r1'], 131072],
  [['deepseek'], 16384],
  [['qwen2.5', 'qwen-2.5'], 131072],
  [['qwen'], 32768],
  [['llama3-8b'], 8192],
  [['llama3-70b'], 128000],
  [['llama-3'], 128000],
  [['command-r'], 128000],
  [['phi-3-mini'], 4096],
  [['phi-3'], 128000],
  [['gemini-1.5-pro'], 2097152],
  [['gemini'], 1048576],
];
const DEFAULT_CONTEXT_WINDOW = 128000;

export function getContextWindowForModel(modelId: string): number {
  const id = modelId.toLowerCase();
  return CONTEXT_WINDOWS.find(([substrings]) => substrings.some((substring) => id.includes(substring)))?.[1] ?? DEFAULT_CONTEXT_WINDOW;
}

/** US dollars per million tokens. */
export interface ModelPrice {
  input: number;
  output: number;
  cacheRead?: number;
  cacheWrite?: number;
}

const withCache = (input: number, output: number, cacheRead: number, cacheWrite: number): ModelPrice => ({ input, output, cacheRead, cacheWrite });

/** Tested in order on the lower-cased id; the first substring found wins. */
export const MODEL_PRICING: ReadonlyArray<[string, ModelPrice]> = [
  ['claude-opus-4-7', withCache(15, 75, 1.5, 18.75)],
  ['claude-opus-4', withCache(15, 75, 1.5, 18.75)],
  ['claude-sonnet-4', withCache(3, 15, 0.3, 3.75)],
  ['claude-haiku-4', withCache(0.8, 4, 0.08, 1)],
  ['claude-3-opus', withCache(15, 75, 1.5, 18.75)],
  ['claude-3-5-sonnet', withCache(3, 15, 0.3, 3.75)],
  ['claude-3-5-haiku', withCache(0.8, 4, 0.08, 1)],
  ['claude-3-sonnet', { input: 3, output: 15 }],
  ['claude-3-haiku', { input: 0.25, output: 1.25 }],
  ['gpt-5.5-thinking', { input: 5, output: 30 }],
  ['gpt-5.5', { input: 5, output: 30 }],
  ['gpt-4.1-mini', { input: 0.4, output: 1.6 }],
  ['gpt-4.1', { input: 2, output: 8 }],
  ['gpt-4o-mini', { input: 0.15, output: 0.6 }],
  ['gpt-4o', { input: 2.5, output: 10 }],
  ['o4-mini', { input: 1.1, output: 4.4 }],
  ['o3-mini', { input: 1.1, output: 4.4 }],
  ['o1-mini', { input: 3, output: 12 }],
  ['o1', { input: 15, output: 60 }],
];
const DEFAULT_PRICE: ModelPrice = { input: 3, output: 15 };

export function priceForModel(modelId: string): ModelPrice {
  const id = modelId.toLowerCase();
  return MODEL_PRICING.find(([substring]) => id.includes(substring))?.[1] ?? DEFAULT_PRICE;
}
