import { beforeEach, describe, expect, it } from 'vitest';
import {
  addToSessionCost,
  formatSessionCost,
  formatSessionCostSummary,
  getContextWindowForModel,
  getSessionCost,
  mapApiErrorToUserMessage,
  maxOutputForModel,
  priceForModel,
  resetSessionCost,
} from './index';

describe('model tables', () => {
  it.each([
    ['claude-opus-4-7', 200000],
    ['anthropic/claude-sonnet-4-5', 200000],
    ['GPT-5.5-thinking', 1047576],
    ['gpt-4.1-mini', 1047576],
    ['o4-mini', 200000],
    ['o3-mini', 200000],
    ['o1-preview', 200000],
    ['openai/gpt-4o-mini', 128000],
    ['gpt-4-turbo-preview', 128000],
    ['gpt-4-0613', 8192],
    ['gpt-3.5-turbo-16k', 16385],
    ['gpt-3.5-turbo', 16385],
    ['mistral-large-latest', 128000],
    ['mixtral-8x7b', 32768],
    ['google/gemma-7b', 8192],
    ['deepseek-r1', 131072],
    ['deepseek-coder', 16384],
    ['qwen-2.5-72b', 131072],
    ['qwen-7b', 32768],
    ['llama3-8b-8192', 8192],
    ['llama3-70b-8192', 128000],
    ['meta-llama/llama-3.3-70b-instruct', 128000],
    ['command-r-plus', 128000],
    ['phi-3-mini-4k', 4096],
    ['phi-3-medium', 128000],
    ['gemini-1.5-pro-latest', 2097152],
    ['google/gemini-2.0-flash-001', 1048576],
    ['something-else', 128000],
  ])('the context window of %s is %i', (model, window) => {
    expect(getContextWindowForModel(model)).toBe(window);
  });

  it.each([
    ['gpt-4o-2024-08-06', 16384],
    ['gpt-4o-mini', 16384],
    ['gpt-4.1-mini-2025', 32768],
    ['o3-mini', 100000],
    ['gpt-5.5', 128000],
    ['gpt-4o2', undefined],
    ['openai/gpt-4o', undefined],
  ])('the output cap of %s is %s', (model, cap) => {
    expect(maxOutputForModel(model)).toBe(cap);
  });

  it.each([
    ['openai/gpt-4o-mini', { input: 0.15, output: 0.6 }],
    ['Claude-Opus-4-7', { input: 15, output: 75, cacheRead: 1.5, cacheWrite: 18.75 }],
    ['gpt-5.5-thinking', { input: 5, output: 30 }],
    ['o1-mini', { input: 3, output: 12 }],
    ['o1', { input: 15, output: 60 }],
    ['unknown', { input: 3, output: 15 }],
  ])('the price of %s', (model, price) => {
    expect(priceForModel(model)).toEqual(price);
  });
});

describe('session cost', () => {
  beforeEach(() => resetSessionCost());

  it('adds each call with its cache tokens, answers its cost and keeps an entry', () => {
    expect(addToSessionCost({ modelId: 'claude-sonnet-4-6', inputTokens: 1_000_000, outputTokens: 100_000, cacheReadTokens: 2_000_000, cacheWriteTokens: 0 })).toBeCloseTo(3 + 1.5 + 0.6);
    expect(addToSessionCost({ modelId: 'gpt-4o-mini', inputTokens: 10_000, outputTokens: 1000, cacheReadTokens: 5000 })).toBeCloseTo(0.0015 + 0.0006);
    const cost = getSessionCost();
    expect(cost).toMatchObject({ inputTokens: 1_010_000, outputTokens: 101_000, cacheReadTokens: 2_005_000, cacheWriteTokens: 0 });
    expect(cost.entries.map((entry) => entry.modelId)).toEqual(['claude-sonnet-4-6', 'gpt-4o-mini']);
    expect(formatSessionCost()).toBe('$5.10');
    expect(formatSessionCostSummary()).toBe('$5.10 · 1010k in / 101k out (2005k cached)');
    resetSessionCost();
    expect(formatSessionCost()).toBe('');
    expect(formatSessionCostSummary()).toBe('');
  });

  it.each([
    [100, 10, '<$0.001', '<$0.001 · 0k in / 0k out'],
    [100_000, 20_000, '$0.450', '$0.450 · 100k in / 20k out'],
    [400_000, 0, '$1.00', '$1.00 · 400k in / 0k out'],
  ])('%i in and %i out on gpt-4o read %s', (input, output, cost, summary) => {
    addToSessionCost({ modelId: 'gpt-4o', inputTokens: input, outputTokens: output });
    expect(formatSessionCost()).toBe(cost);
    expect(formatSessionCostSummary()).toBe(summary);
  });
});

describe('mapApiErrorToUserMessage', () => {
  const tooLong = "The conversation is too long for the model's context window. Start a new conversation or use the compact button to summarize.";
  const credit = 'Your API credit balance is too low. Please top up your account and try again.';
  const badKey = 'Invalid API key. Check your key in Settings and try again.';
  const denied = 'Permission denied — check your API key permissions or organization billing.';
  const overloaded = 'The AI provider is currently overloaded. Please wait a moment and try again.';
  const rate = 'Rate limit reached. Please wait a moment before sending another message.';
  const network = 'Network error — could not reach the AI provider. Check your connection and try again.';

  it.each([
    ['CONTEXT_OVERFLOW: prompt is too long', tooLong],
    ['400: {"code":"context_length_exceeded"}', tooLong],
    ['This exceeds the Maximum Context', tooLong],
    ['402: Your credit balance is too low', credit],
    ['429: insufficient_quota', credit],
    ['out of credits', credit],
    ['401: {"error":"Invalid API Key"}', badKey],
    ['Missing x-api-key header', badKey],
    ['authentication_error: nope', badKey],
    ['PERMISSION_DENIED: org blocked', denied],
    ['permission_denied: lower case is not the prefix', 'permission_denied: lower case is not the prefix'],
    [`PROVIDER_OVERLOADED: repeated 529 responses — provider is overloaded`, overloaded],
    ['503: at capacity', overloaded],
    ['429: slow down', rate],
    ['Too Many Requests', rate],
    ['Max retries exceeded', network],
    ['NetworkError when attempting to fetch resource.', network],
    ['TypeError: Failed to fetch', network],
    ['Load failed', network],
    ['500: internal', '500: internal'],
  ])('%s', (message, shown) => {
    expect(mapApiErrorToUserMessage(message)).toBe(shown);
  });
});
