import type { DisplayMsg } from '../../types/aiConversation';
import { MAX_CONTEXT_TOKENS, userMessageApiText } from './conversation';
import { tokenCounter, type TokenCounter } from './tokenCount';

const ATTACHMENT_TOKENS = 1600;
const TOOL_CALL_TOKENS = 20;
const TOOL_CARD_TOKENS = 50;
const COMPACTION_TOKENS = 20;

// Entries do not change once written (a change makes a new entry), so their estimates are kept.
const kept = new WeakMap<DisplayMsg, { counter: TokenCounter; generation: number; tokens: number }>();

function estimate(message: DisplayMsg, counter: TokenCounter): number {
  switch (message.kind) {
    case 'user':
      return counter.count(userMessageApiText(message)) + ATTACHMENT_TOKENS * (message.attachments?.length ?? 0);
    case 'assistant':
      return (message.toolCalls ?? []).reduce((sum, call) => sum + counter.count(JSON.stringify(call.input)) + TOOL_CALL_TOKENS, counter.count(message.content));
    case 'tool':
      return counter.count(message.output) + counter.count(message.command) + TOOL_CARD_TOKENS;
    case 'compaction':
      return counter.count(message.summary) + COMPACTION_TOKENS;
  }
}

export function estimateMessageTokens(message: DisplayMsg, counter: TokenCounter = tokenCounter): number {
  const known = kept.get(message);
  if (known && known.counter === counter && known.generation === counter.generation) return known.tokens;
  const tokens = estimate(message, counter);
  kept.set(message, { counter, generation: counter.generation, tokens });
  return tokens;
}

export interface PruneResult {
  messages: DisplayMsg[];
  pruned: boolean;
}

// Entries that must stay together: an assistant entry with tool calls and the cards after it.
function units(messages: DisplayMsg[]): DisplayMsg[][] {
  const out: DisplayMsg[][] = [];
  for (let i = 0; i < messages.length; i++) {
    const message = messages[i];
    if (message.kind === 'tool') {
      console.warn('[contextBudget] a tool card without its assistant entry is left out');
      continue;
    }
    const unit: DisplayMsg[] = [message];
    if (message.kind === 'assistant' && message.toolCalls?.length) {
      while (messages[i + 1]?.kind === 'tool') unit.push(messages[++i]);
    }
    out.push(unit);
  }
  return out;
}

/** The newest entries that fit the history budget; the newest unit is kept even alone over it. */
export function pruneConversationMessages(messages: DisplayMsg[], budget = MAX_CONTEXT_TOKENS, counter: TokenCounter = tokenCounter): PruneResult {
  const all = units(messages);
  let pruned = false;
  const keptUnits: DisplayMsg[][] = [];
  let total = 0;
  for (let i = all.length - 1; i >= 0; i--) {
    const cost = all[i].reduce((sum, message) => sum + estimateMessageTokens(message, counter), 0);
    if (i === all.length - 1 || total + cost <= budget) {
      keptUnits.unshift(all[i]);
      total += cost;
    } else {
      pruned = true;
    }
  }
  let result = keptUnits.flat();
  const start = result.findIndex((message) => message.kind === 'user' || message.kind === 'compaction');
  if (start !== 0) {
    pruned = true;
    result = start < 0 ? [] : result.slice(start);
  }
  if (result.length === 0 && all.length > 0) return { messages: all[all.length - 1], pruned: true };
  return { messages: result, pruned };
}
