// Agent mode's follow-up turns: the request goes on while todos are open or the reply only
// announced more work, within the safety ceiling and the recovery limit.
import type { ChatMode, DisplayMsg, ToolDisplayMsg } from '../../../types/aiConversation';
import type { RuntimeTurnResult } from '../../../types/aiRuntime';
import type { FinishedTool } from '../sideCalls';
import { newestDisplayMsgs } from '../conversation';
import type { TodoListItem } from '../todoWrite';
import { assistantLooksPremature, MAX_PREMATURE_STOP_RECOVERY_TURNS } from './prematureStop';
import { dropTrailingEmptyAssistant, type TurnOutcome } from './turnStep';

export const RECOVERY_LIMIT_NOTICE =
  'Stopped because the model repeatedly ended with an intent to continue but did not produce verifiable progress. No more automatic recovery turns will be started for this request.';
export const DOOM_LOOP_NOTICE = 'The agent stopped because it detected a repeated failure pattern (doom loop). Review what went wrong and send a new message to continue.';

export function ceilingNotice(ceiling: number, incomplete: readonly TodoListItem[]): string {
  const opening = `Stopped because the configured safety ceiling (${ceiling} turns) was reached before`;
  if (incomplete.length === 0) return `${opening} the agent produced a verifiable final result. Send another message to continue from here.`;
  return [`${opening} these tasks were finished:`, ...incomplete.map((item) => `  - ${item.text}`), '', 'Send another message to continue from here.'].join('\n');
}

export function followUpText(incomplete: readonly TodoListItem[], list: readonly DisplayMsg[]): string {
  const ask = incomplete.length
    ? `\n---\nFollow-up: You stopped but these todo items are still incomplete:\n${incomplete.map((item, i) => `  ${i + 1}. ${item.text}`).join('\n')}\nContinue working now. If you cannot proceed, explain the concrete blocker and what evidence led to it.`
    : '\n---\nFollow-up: Your last response looked like an intent to keep working, not a final result. Continue with the next concrete tool action now. If the task is actually complete, respond with a concise final result and the verification evidence.';
  const failures = list.filter((entry): entry is ToolDisplayMsg => entry.kind === 'tool' && entry.status === 'error').slice(-3);
  if (failures.length === 0) return ask;
  return `${ask}\nRecent tool failures (do not repeat same approach):\n${failures.map((card) => `- ${card.command}: ${card.output.slice(0, 200)}`).join('\n')}`;
}

export interface ContinuationParams {
  chatMode: ChatMode;
  abortSignal: AbortSignal;
  /** The list after the first turn. */
  list: DisplayMsg[];
  firstResult: Pick<RuntimeTurnResult, 'iterationsUsed' | 'text'>;
  ceiling: number;
  getTodoItems: () => readonly TodoListItem[];
  /** The compacted list, or null when none was due or it failed. */
  compact: (list: DisplayMsg[]) => Promise<DisplayMsg[] | null>;
  /** Runs a follow-up turn on the list; the panel's streaming entry is its own business. */
  runTurn: (list: DisplayMsg[], iterCap: number, followUp: string) => Promise<TurnOutcome>;
  /** Shows the list, the rich cards of the panel kept. */
  show: (list: DisplayMsg[]) => void;
  upsert: (list: DisplayMsg[]) => void;
  /** Asks for the label of a finished tool batch, without waiting, for the assistant entry of that id. */
  labelToolBatch?: (tools: FinishedTool[], assistantId: string) => void;
}

function requestBatchLabel(params: ContinuationParams, before: number, list: readonly DisplayMsg[]) {
  const cards = list.slice(before).filter((entry): entry is ToolDisplayMsg => entry.kind === 'tool');
  if (!params.labelToolBatch || cards.length === 0) return;
  const owner = list
    .slice(0, list.indexOf(cards[0]))
    .reverse()
    .find((entry) => entry.kind === 'assistant' && entry.id);
  if (!owner?.id) return;
  params.labelToolBatch(
    cards.map((card) => ({ name: card.toolName || card.command, input: card.toolInput ?? {}, output: card.output.slice(0, 400) })),
    owner.id,
  );
}

export async function runContinuationLoop(params: ContinuationParams): Promise<DisplayMsg[]> {
  let list = params.list;
  if (params.chatMode !== 'agent' || params.abortSignal.aborted) return list;
  const { ceiling } = params;
  let turnsUsed = params.firstResult.iterationsUsed || 1;
  let lastText = params.firstResult.text;
  let recoveryTurns = 0;
  let continuationTurns = 0;

  const appendNotice = (notice: string) => {
    const last = list.at(-1);
    if (last?.kind === 'assistant' && last.content.includes(notice)) return;
    list = newestDisplayMsgs([...list, { kind: 'assistant', content: notice }]);
    params.show(list);
    params.upsert(list);
  };

  while (!params.abortSignal.aborted) {
    const compacted = await params.compact(list);
    if (compacted) {
      list = compacted;
      params.show(list);
      params.upsert(list);
    }
    const incomplete = params.getTodoItems().filter((item) => item.status === 'pending' || item.status === 'in_progress');
    const premature = incomplete.length === 0 && assistantLooksPremature(lastText);
    if (incomplete.length === 0 && !premature) break;
    if (turnsUsed >= ceiling || continuationTurns >= ceiling - 1) {
      appendNotice(ceilingNotice(ceiling, incomplete));
      break;
    }
    if (premature && recoveryTurns >= MAX_PREMATURE_STOP_RECOVERY_TURNS) {
      appendNotice(RECOVERY_LIMIT_NOTICE);
      break;
    }
    if (premature) recoveryTurns += 1;
    continuationTurns += 1;

    const before = list.length;
    const outcome = await params.runTurn(list, Math.max(1, ceiling - turnsUsed), followUpText(incomplete, list));
    const { result } = outcome;
    turnsUsed += result.iterationsUsed || 1;
    list = dropTrailingEmptyAssistant(outcome.list);
    lastText = result.text;
    params.show(list);
    // Any call the turn made counts, also in a turn that went on to a final reply.
    requestBatchLabel(params, before, list);
    if (result.stopReason === 'doom_loop') {
      appendNotice(DOOM_LOOP_NOTICE);
      break;
    }
    if (result.stopReason === 'completed' && !result.hadToolCalls && !assistantLooksPremature(lastText)) break;
  }
  return list;
}
