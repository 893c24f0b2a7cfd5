import { priceForModel } from './modelTables';

export interface CallUsage {
  modelId: string;
  inputTokens: number;
  outputTokens: number;
  cacheReadTokens?: number;
  cacheWriteTokens?: number;
}

export interface SessionCostEntry {
  modelId: string;
  inputTokens: number;
  outputTokens: number;
  cacheReadTokens: number;
  cacheWriteTokens: number;
  costUsd: number;
  timestamp: number;
}

export interface SessionCost {
  totalCostUsd: number;
  inputTokens: number;
  outputTokens: number;
  cacheReadTokens: number;
  cacheWriteTokens: number;
  entries: SessionCostEntry[];
}

const emptyCost = (): SessionCost => ({ totalCostUsd: 0, inputTokens: 0, outputTokens: 0, cacheReadTokens: 0, cacheWriteTokens: 0, entries: [] });

// Shared by every conversation of the page, until the user starts a new one.
let session = emptyCost();

/** Adds one call to the session's totals and answers what that call cost. */
export function addToSessionCost(usage: CallUsage): number {
  const price = priceForModel(usage.modelId);
  const cacheReadTokens = usage.cacheReadTokens ?? 0;
  const cacheWriteTokens = usage.cacheWriteTokens ?? 0;
  const perToken = (tokens: number, dollarsPerMillion = 0) => (tokens / 1_000_000) * dollarsPerMillion;
  const costUsd =
    perToken(usage.inputTokens, price.input) +
    perToken(usage.outputTokens, price.output) +
    perToken(cacheReadTokens, price.cacheRead) +
    perToken(cacheWriteTokens, price.cacheWrite);
  session = {
    totalCostUsd: session.totalCostUsd + costUsd,
    inputTokens: session.inputTokens + usage.inputTokens,
    outputTokens: session.outputTokens + usage.outputTokens,
    cacheReadTokens: session.cacheReadTokens + cacheReadTokens,
    cacheWriteTokens: session.cacheWriteTokens + cacheWriteTokens,
    entries: [...session.entries, { modelId: usage.modelId, inputTokens: usage.inputTokens, outputTokens: usage.outputTokens, cacheReadTokens, cacheWriteTokens, costUsd, timestamp: Date.now() }],
  };
  return costUsd;
}

export function getSessionCost(): SessionCost {
  return session;
}

export function resetSessionCost(): void {
  session = emptyCost();
}

export function formatSessionCost(): string {
  const total = session.totalCostUsd;
  if (total === 0) return '';
  if (total < 0.0005) return '<$0.001';
  return total < 1 ? `$${total.toFixed(3)}` : `$${total.toFixed(2)}`;
}

export function formatSessionCostSummary(): string {
  const cost = formatSessionCost();
  if (cost === '') return '';
  const thousands = (tokens: number) => Math.round(tokens / 1000);
  const cached = thousands(session.cacheReadTokens);
  return `${cost} · ${thousands(session.inputTokens)}k in / ${thousands(session.outputTokens)}k out${cached > 0 ? ` (${cached}k cached)` : ''}`;
}
