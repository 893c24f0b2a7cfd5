// Between continuation turns (and on the compact command): the older part of the stored
// conversation gives way to one compaction entry.
import { randomId } from '../../../lib/randomId';
import type { AssistantDisplayMsg, CompactionDisplayMsg, DisplayMsg, ProviderId } from '../../../types/aiConversation';
import { estimateMessageTokens } from '../contextBudget';
import { appendAgentRuntimeEvent } from '../diagnostics';
import { getContextWindowForModel } from '../modelTables';
import { contextLimits } from '../turn/loopMessages';
import { incrementCompactionFailures, isCompactionBreakerOpen, resetCompactionCircuitBreaker } from './breaker';
import { DISPLAY_LAYER_FILE_LIMITS, pickReinjectedFiles, reinjectedFilesSection } from './reinjectedFiles';
import { fetchCompactionSummary } from './summaryRequest';

export const OUTPUT_TOKEN_RESERVATION = 20000;
export const AUTOCOMPACT_BUFFER_TOKENS = 13000;
export const COMPACT_WARNING_BUFFER_TOKENS = 20000;
export const NO_MODEL_WINDOW = 80000;
export const COMPACTING_ACTIVITY = 'Compacting conversation…';
const SUMMARY_ATTEMPTS = 3;
const SUMMARY_RACE_MS = 30000;
const DROPPED_PER_RETRY = 10;
const HIGH_VALUE_SCORE = 80;

const windowOf = (modelId?: string | null) => (modelId ? getContextWindowForModel(modelId) : NO_MODEL_WINDOW);

/**
 * The estimate above which the conversation is compacted: a share of the window when a percentage
 * is set (at most 99 %), else the window less the output reservation and the buffer; below 64000
 * tokens that reserve would leave nothing, so there the turn loop's 75 % holds.
 */
export function compactionThresholdTokens(window: number, thresholdPct = 0): number {
  if (thresholdPct > 0) return (window * Math.min(thresholdPct, 99)) / 100;
  return contextLimits(window).proactive;
}

export function needsCompaction(entries: readonly DisplayMsg[], thresholdPct = 0, modelId?: string | null): boolean {
  const total = entries.reduce((sum, entry) => sum + estimateMessageTokens(entry), 0);
  return total > compactionThresholdTokens(windowOf(modelId), thresholdPct);
}

const hasToolCalls = (entry: DisplayMsg) => entry.kind === 'assistant' && (entry.toolCalls?.length ?? 0) > 0;

export function entryScore(entry: DisplayMsg): number {
  if (entry.kind === 'tool') return entry.status === 'error' ? 100 : entry.toolName === 'write_file' ? 90 : entry.toolName === 'read_file' ? 80 : 20;
  if (entry.kind === 'user') return 70;
  if (entry.kind === 'assistant') return hasToolCalls(entry) ? 60 : 40;
  return 20;
}

/** Where the summarised part ends: before the newest entries and every high-value one, at a turn's start. */
export function compactionSplitIndex(entries: readonly DisplayMsg[]): number {
  const highValue = entries.flatMap((entry, index) => (entryScore(entry) >= HIGH_VALUE_SCORE ? [index] : []));
  let split = Math.max(0, entries.length - Math.max(6, 2 * highValue.length));
  if (highValue.length > 0 && highValue[0] < split) split = highValue[0];
  while (split < entries.length && (entries[split].kind === 'tool' || entries[split].kind === 'compaction' || hasToolCalls(entries[split]))) split++;
  return split;
}

function reinjectedFiles(summarised: readonly DisplayMsg[]) {
  const reads = summarised.flatMap((entry) => {
    const path = entry.kind === 'tool' && entry.toolName === 'read_file' && entry.status === 'approved' ? entry.toolInput?.file_path : undefined;
    return typeof path === 'string' && path && entry.kind === 'tool' ? [{ path, content: entry.output }] : [];
  });
  return pickReinjectedFiles(reads, DISPLAY_LAYER_FILE_LIMITS);
}

async function summaryWithin(ms: number, run: Promise<string | null>): Promise<string | null> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<null>((resolve) => (timer = setTimeout(() => resolve(null), ms)));
  try {
    return await Promise.race([run, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

export interface CompactOptions {
  provider: ProviderId;
  apiKey: string;
  signal?: AbortSignal;
  thresholdPct?: number;
  setCurrentActivity?: (label: string | null) => void;
  /** The session's model, whose window counts; without it the window is 80000 tokens. */
  compactionModelId?: string;
  customInstructions?: string;
  conversationId?: string;
}

/** The compacted conversation, or null when no compaction took place. */
export async function compactConversation(entries: readonly DisplayMsg[], options: CompactOptions): Promise<DisplayMsg[] | null> {
  const { provider, conversationId, thresholdPct = 0 } = options;
  const log = (action: 'success' | 'failed' | 'skipped', detail: string) => appendAgentRuntimeEvent({ type: 'compaction', action, detail, ...(conversationId ? { conversationId } : {}) });
  if (!needsCompaction(entries, thresholdPct, options.compactionModelId)) return null;
  if (isCompactionBreakerOpen(conversationId)) {
    log('skipped', 'circuit breaker active');
    return null;
  }
  const split = compactionSplitIndex(entries);
  const summarised = entries.slice(0, split);
  if (summarised.length < 3) return null;

  options.setCurrentActivity?.(COMPACTING_ACTIVITY);
  let summary: string | null = null;
  try {
    let input = summarised;
    for (let attempt = 0; attempt < SUMMARY_ATTEMPTS && !summary; attempt++) {
      if (attempt > 0) {
        if (input.length <= DROPPED_PER_RETRY) break;
        input = input.slice(DROPPED_PER_RETRY);
      }
      summary = await summaryWithin(SUMMARY_RACE_MS, fetchCompactionSummary(provider, options.apiKey, input, options.signal, options.customInstructions));
    }
  } finally {
    options.setCurrentActivity?.(null);
  }
  if (!summary) {
    incrementCompactionFailures(conversationId);
    log('failed', `provider=${provider}`);
    return null;
  }
  resetCompactionCircuitBreaker(conversationId);

  const files = reinjectedFiles(summarised);
  const compaction: CompactionDisplayMsg = {
    id: randomId(),
    kind: 'compaction',
    summary: `${summary}${reinjectedFilesSection(files)}`,
    omittedCount: summarised.length,
    triggerReason: thresholdPct > 0 ? `threshold-pct:${thresholdPct}` : `token-buffer:${AUTOCOMPACT_BUFFER_TOKENS}`,
    sourceProvider: provider,
  };
  log('success', `omitted=${summarised.length};provider=${provider};reinjectedFiles=${files.length}`);
  return postCompactCleanup([compaction, ...entries.slice(split)]);
}

/** Keeps a compacted conversation valid for the chat-completions form. */
export function postCompactCleanup(entries: readonly DisplayMsg[]): DisplayMsg[] {
  const callIds = new Set(entries.flatMap((entry) => (entry.kind === 'assistant' ? (entry.toolCalls ?? []).map((call) => call.id) : [])));
  const kept = entries.filter((entry) => {
    if (entry.kind === 'tool') return !entry.toolCallId || callIds.has(entry.toolCallId);
    if (entry.kind === 'assistant') return entry.content.trim() !== '' || (entry.toolCalls?.length ?? 0) > 0;
    return true;
  });
  const firstOther = kept.findIndex((entry) => entry.kind !== 'tool');
  const merged: DisplayMsg[] = [];
  for (const entry of firstOther < 0 ? [] : kept.slice(firstOther)) {
    const last = merged[merged.length - 1];
    if (last?.kind === 'user' && entry.kind === 'user') merged[merged.length - 1] = { ...last, content: `${last.content}\n${entry.content}` };
    else if (last?.kind === 'assistant' && entry.kind === 'assistant') merged[merged.length - 1] = mergedAssistant(last, entry);
    else merged.push(entry);
  }
  return merged;
}

function mergedAssistant(first: AssistantDisplayMsg, second: AssistantDisplayMsg): AssistantDisplayMsg {
  const toolCalls = [...(first.toolCalls ?? []), ...(second.toolCalls ?? [])];
  return { ...first, content: `${first.content}\n${second.content}`, ...(toolCalls.length > 0 ? { toolCalls } : {}) };
}

