import { beforeEach, describe, expect, it } from 'vitest';
import { defaultAgentSettings, saveAgentSettings } from './agentSettings';
import { appendAgentRuntimeEvent, readAgentRuntimeEvents, readSecurityEvents, summarizeAgentRuntimeEvents } from './diagnostics';
import { appendPersistentMemory, formatPersistentMemoryNote, loadPersistentMemory } from './persistentMemory';
import { parsePlanText, readStoredPlan } from './plans';
import { canTransitionTaskStatus, createStoredTask, readStoredTasks, updateStoredTask } from './tasks';

beforeEach(() => localStorage.clear());

describe('persistent memory', () => {
  it('stores a note once, cut to 500 characters', () => {
    appendPersistentMemory('h1', `  ${'n'.repeat(600)}  `);
    appendPersistentMemory('h1', 'n'.repeat(90));
    appendPersistentMemory('h1', '   ');
    appendPersistentMemory('', 'no host');
    expect(loadPersistentMemory('h1').map((entry) => entry.text.length)).toEqual([500]);
    expect(loadPersistentMemory('h2')).toEqual([]);
  });

  it.each([
    ['the 51st note pushes the oldest out', 51, 10, 50, 'note 1 '],
    ['6000 characters in all', 20, 400, 15, 'note 5 '],
  ])('%s', (_name, count, length, kept, oldest) => {
    for (let i = 0; i < count; i++) appendPersistentMemory('h', `note ${i} `.padEnd(length, 'x'));
    const entries = loadPersistentMemory('h');
    expect(entries).toHaveLength(kept);
    expect(entries[0].text.startsWith(oldest)).toBe(true);
  });

  it('formats the notes for the prompt', () => {
    expect(formatPersistentMemoryNote([])).toBe('');
    expect(formatPersistentMemoryNote([{ text: 'uses podman', at: '' }])).toBe('\n---\nPERSISTENT MEMORY (remembered from past sessions with this host):\n- uses podman');
  });
});

describe('diagnostics and the security log', () => {
  const minimal = () => saveAgentSettings({ ...defaultAgentSettings(), agentRuntime: { ...defaultAgentSettings().agentRuntime, diagnosticsVerbosity: 'minimal' } }, localStorage, new EventTarget());

  it('with minimal logging stores no successful tool event anywhere, and a denial in both logs', () => {
    minimal();
    appendAgentRuntimeEvent({ type: 'tool', toolName: 'run', status: 'success', durationMs: 5 });
    appendAgentRuntimeEvent({ type: 'permission', toolName: 'write', action: 'deny', reason: 'denied by rule', path: '/etc/shadow', conversationId: 'c1' });
    appendAgentRuntimeEvent({ type: 'compaction', action: 'failed' });
    expect(readAgentRuntimeEvents().map((event) => event.type)).toEqual(['permission', 'compaction']);
    expect(readAgentRuntimeEvents()[0]).not.toHaveProperty('path');
    expect(readSecurityEvents()).toEqual([expect.objectContaining({ category: 'deny', toolName: 'write', reason: 'denied by rule', path: '/etc/shadow', conversationId: 'c1' })]);
  });

  it('logs a tool error with its detail, or a stock reason, and summarises by conversation', () => {
    appendAgentRuntimeEvent({ type: 'tool', toolName: 'run', status: 'error', durationMs: 1, conversationId: 'c1' });
    appendAgentRuntimeEvent({ type: 'provider', provider: 'openai', modelId: 'gpt-4o', status: 'rate_limit', conversationId: 'c1' });
    appendAgentRuntimeEvent({ type: 'subagent', action: 'spawned', conversationId: 'c2' });
    expect(readSecurityEvents()[0]).toMatchObject({ category: 'error', reason: 'Tool execution failed' });
    expect(summarizeAgentRuntimeEvents('c1')).toEqual({ total: 2, toolErrors: 1, permissionDenies: 0, compactions: 0, subagents: 0, providerIssues: 1 });
    expect(summarizeAgentRuntimeEvents().total).toBe(3);
  });

  it('keeps the newest 200 events', () => {
    for (let i = 0; i < 205; i++) appendAgentRuntimeEvent({ type: 'subagent', action: 'completed', detail: String(i) });
    const events = readAgentRuntimeEvents();
    expect(events).toHaveLength(200);
    expect(events[0]).toMatchObject({ detail: '5' });
  });

  it('never stores a provider key that an error text repeats', () => {
    const key = 'sk-proj-abcdefghijklmnop1234';
    appendAgentRuntimeEvent({ type: 'tool', toolName: 'fetch', status: 'error', durationMs: 1, detail: `401: Incorrect API key provided: ${key}` });
    appendAgentRuntimeEvent({ type: 'provider', provider: 'x', modelId: 'm', status: 'auth', detail: 'Authorization: Bearer eyJhbGciOi.secret-token' });
    appendAgentRuntimeEvent({ type: 'tool', toolName: 'fetch', status: 'error', durationMs: 1, detail: 'echo custom-key-value-42' }, { secrets: ['custom-key-value-42'] });
    const everything = Object.keys(localStorage).map((k) => localStorage.getItem(k)).join('\n');
    for (const secret of [key, 'eyJhbGciOi.secret-token', 'custom-key-value-42']) expect(everything).not.toContain(secret);
    expect(readSecurityEvents()[0].reason).toBe('401: Incorrect API key provided: [redacted]');
  });
});

describe('tasks', () => {
  it.each([
    ['pending', 'completed', true],
    ['in_progress', 'pending', false],
    ['blocked', 'pending', true],
    ['completed', 'in_progress', false],
    ['completed', 'completed', true],
    ['failed', 'stopped', false],
  ] as const)('%s to %s: %s', (from, to, allowed) => {
    expect(canTransitionTaskStatus(from, to)).toBe(allowed);
  });

  it('creates, updates and refuses forbidden moves', () => {
    const task = createStoredTask('c1', { subject: '  Build image ', activeForm: ' ' })!;
    expect(task).toMatchObject({ subject: 'Build image', activeForm: 'Build image', status: 'pending', blocks: [], blockedBy: [], metadata: {} });
    expect(updateStoredTask('c1', task.id, { status: 'completed', subject: ' ', output: 'ok' })).toMatchObject({ status: 'completed', subject: 'Build image', output: 'ok' });
    expect(updateStoredTask('c1', task.id, { status: 'in_progress' })).toBeUndefined();
    expect(updateStoredTask('c1', task.id, { status: 'completed', owner: 'me' })).toMatchObject({ owner: 'me' });
    expect(readStoredTasks('c1')[0].status).toBe('completed');
    expect(createStoredTask('', { subject: 'x' })).toBeUndefined();
  });

  it('moves the older map to its current key once', () => {
    localStorage.setItem('vantrel.claudeCompat.tasks.v1', JSON.stringify({ c9: [{ id: 't', subject: 's', activeForm: 's', status: 'pending', createdAt: '', updatedAt: '' }] }));
    expect(readStoredTasks('c9')).toHaveLength(1);
    expect(JSON.parse(localStorage.getItem('vantrel.agentRuntime.tasks.v1')!)).toHaveProperty('c9');
  });
});

describe('plans', () => {
  const text = '# Upgrade nginx\n\n## Goal\nServe HTTP/3\n\n## Steps\n- back up config\n2. install\n\n## Assumptions\n* root access\n\n## Tests\n- curl -I';
  it('parses a plan text', () => {
    expect(parsePlanText(text)).toMatchObject({
      title: 'Upgrade nginx', summary: 'Serve HTTP/3', phase: 'finalized',
      steps: [{ text: 'back up config' }, { text: 'install' }], assumptions: ['root access'], tests: ['curl -I'],
    });
    expect(parsePlanText('<clarification_needed>which host?')?.phase).toBe('interview');
  });

  it('reads an older stored plan with what it stored winning over its text', () => {
    localStorage.setItem('vantrel.claudeCompat.plans.v1', JSON.stringify({ 'abcdefgh-1234': { content: text, phase: 'executing', createdAt: '2026-01-02T00:00:00Z' } }));
    expect(readStoredPlan('abcdefgh-1234', localStorage, new Date('2026-03-04T05:00:00Z'))).toMatchObject({
      title: 'Upgrade nginx', phase: 'executing', slug: 'plan-2026-03-04-abcdefgh', updatedAt: '2026-01-02T00:00:00Z',
    });
    expect(readStoredPlan('missing')).toBeUndefined();
  });
});
