// The assistant panel's rules, apart from React: the context gauge, the provider choice, the
// session notes, reference lines, card labels, which links may leave the window and when the
// list follows a streaming reply.
import type { DisplayMsg, ProviderId } from '../../../types/aiConversation';
import { MAX_CONTEXT_TOKENS } from '../conversation';
import type { ProviderDef } from '../providers';
import type { AISelection } from '../selection';

/** Compaction runs this many tokens before the ceiling; the banner warns ahead of it. */
const COMPACTION_HEADROOM = 53000;
export const COMPACTION_WARNING_TOKENS = MAX_CONTEXT_TOKENS - COMPACTION_HEADROOM;

export type GaugeTone = 'normal' | 'amber' | 'red';

export interface ContextGauge {
  tokens: number;
  pct: number;
  tone: GaugeTone;
  label: string;
  usedText: string;
  nearLimit: boolean;
}

const kilo = (tokens: number) => `${(tokens / 1000).toFixed(1)}k`;

export function contextGauge(tokens: number): ContextGauge {
  const pct = Math.min(100, Math.round((tokens / MAX_CONTEXT_TOKENS) * 100));
  const maxK = MAX_CONTEXT_TOKENS / 1000;
  return {
    tokens,
    pct,
    tone: pct >= 90 ? 'red' : pct >= 70 ? 'amber' : 'normal',
    label: tokens >= 1000 ? `${kilo(tokens)} / ${maxK}k ctx` : `${tokens} / ${MAX_CONTEXT_TOKENS} ctx`,
    usedText: tokens >= 1000 ? `${kilo(tokens)} / ${maxK}k tokens used` : `${tokens} / ${MAX_CONTEXT_TOKENS} tokens used`,
    nearLimit: tokens > COMPACTION_WARNING_TOKENS,
  };
}

/**
 * The stored choice while its provider has a key (its model when still listed, else the
 * provider's first); else the first keyed provider and its first model.
 */
export function resolveSelection(available: readonly ProviderId[], providers: Record<ProviderId, ProviderDef>, stored: AISelection | null): AISelection | null {
  const firstModel = (provider: ProviderId) => providers[provider].models[0]?.id ?? '';
  if (stored && available.includes(stored.provider)) {
    const listed = providers[stored.provider].models.some((model) => model.id === stored.modelId);
    return { provider: stored.provider, modelId: listed ? stored.modelId : firstModel(stored.provider) };
  }
  const first = available[0];
  return first ? { provider: first, modelId: firstModel(first) } : null;
}

export const SESSION_NOTE_MAX_LINES = 80;
export const SESSION_NOTE_MAX_CHARS = 500;
export const SESSION_NOTES_MAX_TOTAL = 6000;

const isImportant = (line: string) => line.toLowerCase().startsWith('important:');
const totalLength = (lines: readonly string[]) => lines.reduce((sum, line) => sum + line.length, 0);

/** Adds one note; over the total, the oldest notes not marked important go first. */
export function appendSessionNote(notes: readonly string[], line: string): string[] {
  const note = line.trim().slice(0, SESSION_NOTE_MAX_CHARS);
  if (!note) return [...notes];
  const next = [...notes, note].slice(-SESSION_NOTE_MAX_LINES);
  while (totalLength(next) > SESSION_NOTES_MAX_TOTAL && next.length > 1) {
    const victim = next.findIndex((entry) => !isImportant(entry));
    next.splice(victim === -1 ? 0 : victim, 1);
  }
  return next;
}

/** The input with one reference line for a dropped remote file, never twice. */
export function addReferenceLine(input: string, path: string): string {
  const line = `File reference: ${path}`;
  if (!input.trim()) return line;
  if (input.split('\n').some((existing) => existing.trim() === line)) return input;
  return `${input.trimEnd()}\n${line}`;
}

export type ToolCardKind = 'read' | 'write' | 'edit' | 'search' | 'task' | 'list' | 'run';

const CARD_KINDS: ReadonlyArray<[ToolCardKind, readonly string[]]> = [
  ['read', ['Read ', 'cat ', 'head ', 'tail ']],
  ['write', ['Write ', 'write_file']],
  ['edit', ['Edit ']],
  ['search', ['Glob ', 'Grep ', 'WebSearch ', 'WebFetch ', 'web_search']],
  ['task', ['Task']],
  ['list', ['ls', 'find ', 'tree ']],
];

export function toolCardKind(text: string): ToolCardKind {
  return CARD_KINDS.find(([, starts]) => starts.some((start) => text.startsWith(start)))?.[0] ?? 'run';
}

/** Links in replies open in the desktop's handler, and only these kinds. */
export function isOpenableLink(href: string | undefined): href is string {
  return typeof href === 'string' && /^(https?:|mailto:|tel:)/i.test(href.trim());
}

/** The pattern "Always allow" stores for a card: the model's command alone. */
export const alwaysAllowPattern = (command: string) => command.trim();

/**
 * True when `after` is `before` with its last entry, a reply, grown at its end: a streaming
 * reply's frame, which the list follows at once instead of gliding to each new end.
 */
export function replyGrew(before: readonly DisplayMsg[], after: readonly DisplayMsg[]): boolean {
  const last = after.at(-1);
  const was = before.at(-1);
  if (after.length !== before.length || last?.kind !== 'assistant' || was?.kind !== 'assistant') return false;
  if (last.content.length <= was.content.length || !last.content.startsWith(was.content)) return false;
  return after.every((message, index) => index === after.length - 1 || message === before[index]);
}

