import { randomId } from '../../lib/randomId';
import type { AgentRuntimePlanRecord } from '../../types/aiRuntime';
import { readConversationMap } from './runtimeMaps';

export const PLANS_KEY = 'vantrel.agentRuntime.plans.v1';
export const LEGACY_PLANS_KEY = 'vantrel.claudeCompat.plans.v1';

const HEADING = /^#{1,2}\s+(.*)$/;
const LIST_MARKER = /^(?:[-*]|\d+\.)\s*/;

type ParsedPlan = Pick<AgentRuntimePlanRecord, 'title' | 'summary' | 'phase' | 'previousPermissionMode' | 'steps' | 'assumptions' | 'tests'>;

function section(lines: string[], name: string): string[] {
  const start = lines.findIndex((line) => HEADING.exec(line.trim())?.[1].trim().toLowerCase() === name.toLowerCase());
  if (start < 0) return [];
  const out: string[] = [];
  for (const line of lines.slice(start + 1)) {
    if (/^#+\s/.test(line.trim())) break;
    out.push(line);
  }
  return out;
}

const listItems = (lines: string[]) => lines.map((line) => line.trim().replace(LIST_MARKER, '').trim()).filter(Boolean);

/** A plan text's title, summary, steps, assumptions, tests and phase; null for a blank text. */
export function parsePlanText(content: string): ParsedPlan | null {
  if (!content.trim()) return null;
  const lines = content.split(/\r?\n/);
  const goal = section(lines, 'Goal').map((line) => line.trim()).filter(Boolean);
  const firstLine = lines.map((line) => line.trim()).find(Boolean) ?? '';
  const heading = lines.find((line) => /^\s*# /.test(line));
  const title = heading?.trim().slice(2).trim() || goal[0]?.slice(0, 80) || firstLine.slice(0, 80) || 'Saved plan';
  const firstParagraph = content.trim().split(/\n\s*\n/)[0].trim();
  return {
    title,
    summary: goal[0] ?? firstParagraph.slice(0, 240),
    phase: /^<clarification_needed>/i.test(content.trim()) ? 'interview' : 'finalized',
    previousPermissionMode: 'default',
    steps: listItems(section(lines, 'Steps')).map((text) => ({ id: randomId(), text })),
    assumptions: listItems(section(lines, 'Assumptions')),
    tests: listItems(section(lines, 'Tests')),
  };
}

export function planSlug(conversationId: string, date: Date): string {
  return `plan-${date.toISOString().slice(0, 10)}-${conversationId.slice(0, 8)}`;
}

function normalizedPlan(conversationId: string, stored: Partial<AgentRuntimePlanRecord>, now: Date): AgentRuntimePlanRecord {
  const parsed = parsePlanText(stored.content || stored.title || '') ?? {
    title: stored.title || 'Saved plan',
    summary: '',
    phase: 'finalized',
    previousPermissionMode: 'default',
    steps: [],
    assumptions: [],
    tests: [],
  };
  const createdAt = stored.createdAt ?? now.toISOString();
  return {
    ...parsed,
    conversationId,
    content: stored.content ?? '',
    slug: stored.slug ?? planSlug(conversationId, now),
    ...(stored.phase ? { phase: stored.phase } : {}),
    ...(stored.previousPermissionMode ? { previousPermissionMode: stored.previousPermissionMode } : {}),
    ...(stored.steps ? { steps: stored.steps } : {}),
    ...(stored.assumptions ? { assumptions: stored.assumptions } : {}),
    ...(stored.tests ? { tests: stored.tests } : {}),
    createdAt,
    updatedAt: stored.updatedAt ?? createdAt,
  };
}

export function readStoredPlan(conversationId: string, storage: Storage = localStorage, now: Date = new Date()): AgentRuntimePlanRecord | undefined {
  if (!conversationId) return undefined;
  const stored = readConversationMap<Partial<AgentRuntimePlanRecord>>(storage, PLANS_KEY, LEGACY_PLANS_KEY)[conversationId];
  return stored && typeof stored === 'object' ? normalizedPlan(conversationId, stored, now) : undefined;
}
