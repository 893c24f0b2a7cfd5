// The conversation's plan, tasks and diagnostics as the commands show them: the runtime's answer when
// it has one, else the local stores. This runtime answers empty shapes, so an empty answer counts as none.
import type { AgentRuntimeEvent, AgentRuntimePlanRecord, AgentRuntimeTaskRecord } from '../../../types/aiRuntime';
import { readAgentRuntimeEvents } from '../diagnostics';
import { readStoredPlan } from '../plans';
import { readStoredTasks } from '../tasks';
import type { SlashServices } from './slashContext';

async function snapshotConversation(services: SlashServices, conversationId: string | null) {
  try {
    return (await services.runtime?.getSnapshot(conversationId))?.conversation ?? null;
  } catch {
    return null;
  }
}

export async function conversationPlan(services: SlashServices, conversationId: string | null): Promise<AgentRuntimePlanRecord | undefined> {
  const answered = (await snapshotConversation(services, conversationId))?.plan;
  if (answered) return answered;
  return conversationId ? readStoredPlan(conversationId, services.storage, services.now()) : undefined;
}

export async function conversationTasks(services: SlashServices, conversationId: string | null): Promise<AgentRuntimeTaskRecord[]> {
  const answered = (await snapshotConversation(services, conversationId))?.tasks;
  if (Array.isArray(answered) && answered.length > 0) return answered;
  return conversationId ? readStoredTasks(conversationId, { storage: services.storage }) : [];
}

/** The conversation's events; with `everyWithout`, all stored events when no conversation is open. */
export async function conversationEvents(services: SlashServices, conversationId: string | null, everyWithout = false): Promise<AgentRuntimeEvent[]> {
  try {
    const answered: unknown = await services.runtime?.getDiagnostics(conversationId);
    if (Array.isArray(answered) && answered.length > 0) return answered as AgentRuntimeEvent[];
  } catch {
    // The stored events stand in.
  }
  const stored = readAgentRuntimeEvents(services.storage);
  if (!conversationId) return everyWithout ? stored : [];
  return stored.filter((event) => event.conversationId === conversationId);
}
