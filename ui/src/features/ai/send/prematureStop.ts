// Whether the model's last text ended on an announced action rather than a result.
export const MAX_PREMATURE_STOP_RECOVERY_TURNS = 2;

const FINAL_WORDS = /(^|[^\p{L}\p{N}_'])(done|completed|finished|implemented|fixed|verified|blocked|failed|cannot proceed|could not|couldn't|error)(?![\p{L}\p{N}_'])/u;
const INTENT_PHRASES = /(^|[^\p{L}\p{N}_'])(i'?ll|i will|let me|i'?m going to|i am going to|i need to|i should|next,? i|now i'?ll|now i will|i'?ll proceed|i will proceed)(?![\p{L}\p{N}_'])/u;

export function assistantLooksPremature(text: string): boolean {
  const said = text.trim().toLowerCase();
  if (said === '') return true;
  if (FINAL_WORDS.test(said)) return false;
  if (said.endsWith('...') || said.endsWith(':')) return true;
  return INTENT_PHRASES.test(said);
}
