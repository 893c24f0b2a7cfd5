import { randomId } from '../../lib/randomId';
import type { AgentRuntimeEvent } from '../../types/aiRuntime';
import { readAgentSettings } from './agentSettings';
import { redactSecrets } from './secretRedaction';

export const DIAGNOSTICS_KEY = 'vantrel.agentRuntime.diagnostics.v1';
export const SECURITY_LOG_KEY = 'vantrel.agentRuntime.security.v1';
const DIAGNOSTICS_KEPT = 200;
const SECURITY_KEPT = 1000;

export interface SecurityEvent {
  id: string;
  timestamp: string;
  conversationId?: string;
  category: 'deny' | 'error';
  toolName: string;
  reason: string;
  path?: string;
}

type Distribute<T> = T extends unknown ? Omit<T, 'id' | 'timestamp'> : never;
/** An event to log; a permission event may name the path it was about, which only the security log keeps. */
export type AgentRuntimeEventInput = Distribute<AgentRuntimeEvent> & { path?: string };

export interface DiagnosticsContext {
  storage?: Storage;
  now?: () => Date;
  /** Keys that must never reach a log, whatever a text repeats. */
  secrets?: readonly string[];
}

function readArray<T>(storage: Storage, key: string): T[] {
  try {
    const stored: unknown = JSON.parse(storage.getItem(key) ?? '[]');
    return Array.isArray(stored) ? (stored as T[]) : [];
  } catch {
    return [];
  }
}

// The newest `kept`; when the write is refused, the newest half of them once.
function writeNewest(storage: Storage, key: string, entries: unknown[], kept: number): void {
  const newest = entries.slice(-kept);
  try {
    storage.setItem(key, JSON.stringify(newest));
  } catch {
    try {
      storage.setItem(key, JSON.stringify(newest.slice(-Math.floor(kept / 2))));
    } catch {
      // A log that cannot be written loses this entry only.
    }
  }
}

export const readAgentRuntimeEvents = (storage: Storage = localStorage) => readArray<AgentRuntimeEvent>(storage, DIAGNOSTICS_KEY);
export const readSecurityEvents = (storage: Storage = localStorage) => readArray<SecurityEvent>(storage, SECURITY_LOG_KEY);

function isCritical(event: AgentRuntimeEvent): boolean {
  return (event.type === 'permission' && event.action === 'deny') || (event.type === 'tool' && event.status === 'error') || (event.type === 'compaction' && event.action === 'failed');
}

function scrubbed<T extends object>(record: T, secrets: readonly string[]): T {
  const out = { ...record } as Record<string, unknown>;
  for (const field of ['detail', 'reason', 'path']) if (typeof out[field] === 'string') out[field] = redactSecrets(out[field] as string, secrets);
  return out as T;
}

export function appendAgentRuntimeEvent(input: AgentRuntimeEventInput, context: DiagnosticsContext = {}): AgentRuntimeEvent {
  const storage = context.storage ?? localStorage;
  const secrets = context.secrets ?? [];
  const { path, ...fields } = scrubbed(input, secrets);
  const event = { ...fields, id: randomId(), timestamp: (context.now ?? (() => new Date()))().toISOString() } as AgentRuntimeEvent;
  const denied = event.type === 'permission' && event.action === 'deny';
  if (denied || (event.type === 'tool' && event.status === 'error')) {
    const entry: SecurityEvent = {
      id: event.id,
      timestamp: event.timestamp,
      ...(event.conversationId ? { conversationId: event.conversationId } : {}),
      category: denied ? 'deny' : 'error',
      toolName: event.toolName,
      reason: event.type === 'permission' ? event.reason : (event.detail ?? 'Tool execution failed'),
      ...(denied && path ? { path } : {}),
    };
    writeNewest(storage, SECURITY_LOG_KEY, [...readSecurityEvents(storage), entry], SECURITY_KEPT);
  }
  if (readAgentSettings(storage).agentRuntime.diagnosticsVerbosity === 'minimal' && !isCritical(event)) return event;
  writeNewest(storage, DIAGNOSTICS_KEY, [...readAgentRuntimeEvents(storage), event], DIAGNOSTICS_KEPT);
  return event;
}

export interface DiagnosticsSummary {
  total: number;
  toolErrors: number;
  permissionDenies: number;
  compactions: number;
  subagents: number;
  providerIssues: number;
}

export function summarizeAgentRuntimeEvents(conversationId?: string, storage: Storage = localStorage): DiagnosticsSummary {
  const events = readAgentRuntimeEvents(storage).filter((event) => conversationId === undefined || event.conversationId === conversationId);
  const count = (test: (event: AgentRuntimeEvent) => boolean) => events.filter(test).length;
  return {
    total: events.length,
    toolErrors: count((e) => e.type === 'tool' && e.status === 'error'),
    permissionDenies: count((e) => e.type === 'permission' && e.action === 'deny'),
    compactions: count((e) => e.type === 'compaction' && e.action === 'success'),
    subagents: count((e) => e.type === 'subagent'),
    providerIssues: count((e) => e.type === 'provider' && e.status !== 'success'),
  };
}
