// Consecutive failed summaries per conversation, shared by both compaction layers: after three
// in a row no further summary is asked for until a success or a reset.
export const MAX_COMPACTION_FAILURES = 3;
export const GLOBAL_BREAKER_KEY = '__global__';

const failures = new Map<string, number>();
const keyOf = (conversationId?: string | null) => conversationId || GLOBAL_BREAKER_KEY;

export function getCompactionFailures(conversationId?: string | null): number {
  return failures.get(keyOf(conversationId)) ?? 0;
}

export function setCompactionFailures(conversationId: string | null | undefined, count: number): void {
  if (count > 0) failures.set(keyOf(conversationId), count);
  else failures.delete(keyOf(conversationId));
}

export function incrementCompactionFailures(conversationId?: string | null): number {
  const count = getCompactionFailures(conversationId) + 1;
  setCompactionFailures(conversationId, count);
  return count;
}

export function resetCompactionCircuitBreaker(conversationId?: string | null): void {
  setCompactionFailures(conversationId, 0);
}

export interface CompactionCircuitBreakerState {
  active: boolean;
  consecutiveFailures: number;
  threshold: number;
}

export function readCompactionCircuitBreakerState(conversationId?: string | null): CompactionCircuitBreakerState {
  const consecutiveFailures = getCompactionFailures(conversationId);
  return { active: consecutiveFailures >= MAX_COMPACTION_FAILURES, consecutiveFailures, threshold: MAX_COMPACTION_FAILURES };
}

export const isCompactionBreakerOpen = (conversationId?: string | null) => readCompactionCircuitBreakerState(conversationId).active;

/** One conversation's count, or every count when none is named. */
export function resetDisplayLayerCompactionCircuitBreaker(conversationId?: string): void {
  if (conversationId === undefined) failures.clear();
  else failures.delete(conversationId);
}

/**
 * On a new or opened conversation: its count and that of the compact command (which counts under
 * the global key) start again; without a conversation every count does.
 */
export function resetCompactionCircuitBreakers(conversationId?: string): void {
  resetDisplayLayerCompactionCircuitBreaker(conversationId);
  if (conversationId !== undefined) failures.delete(GLOBAL_BREAKER_KEY);
}
