import { beforeEach, describe, expect, it } from 'vitest';
import type { ExecOptions, ExecResult } from '../../types/api';
import { defaultAgentSettings } from './agentSettings';
import { handleTaskTool, stripModelMetadata, taskStopCommand, type TaskToolDeps } from './taskTools';
import { canTransitionTaskStatus, getStoredTask, readStoredTasks, setTaskBackgroundProcess, updateStoredTask } from './tasks';
import type { AgentTaskStatus } from '../../types/aiRuntime';

const CONV = 'conv-tasks';
const session = { sessionId: 'agent-1', hostLabel: 'h' };
let execs: ExecOptions[];
let reply: ExecResult;
const deps = (patch: Partial<TaskToolDeps> = {}): TaskToolDeps => ({
  conversationId: CONV,
  agentTarget: session,
  exec: async (options) => (execs.push(options), reply),
  settings: () => defaultAgentSettings(),
  ...patch,
});
const run = (name: string, input: Record<string, unknown>, patch?: Partial<TaskToolDeps>) => handleTaskTool(name, input, deps(patch));
const create = async (input: Record<string, unknown>) => /#(\S+) created/.exec((await run('TaskCreate', input))!)![1];

beforeEach(() => {
  localStorage.clear();
  execs = [];
  reply = { stdout: '__STOPPED__\n', stderr: '', code: 0 };
});

describe('task transitions', () => {
  const all: AgentTaskStatus[] = ['pending', 'in_progress', 'blocked', 'completed', 'stopped', 'cancelled', 'failed'];
  const allowed: Record<AgentTaskStatus, AgentTaskStatus[]> = {
    pending: ['pending', 'in_progress', 'blocked', 'completed', 'stopped', 'cancelled', 'failed'],
    in_progress: ['in_progress', 'blocked', 'completed', 'stopped', 'cancelled', 'failed'],
    blocked: ['pending', 'in_progress', 'blocked', 'stopped', 'cancelled', 'failed'],
    completed: ['completed'],
    stopped: ['stopped'],
    cancelled: ['cancelled'],
    failed: ['failed'],
  };
  it.each(all)('from %s', (from) => expect(all.filter((to) => canTransitionTaskStatus(from, to))).toEqual(all.filter((to) => allowed[from].includes(to))));

  it('TaskUpdate answers a forbidden move and TaskStop its own form of it', async () => {
    const id = await create({ subject: 'ship' });
    expect(await run('TaskUpdate', { taskId: id, status: 'completed' })).toBe(`Updated task #${id} status`);
    expect(await run('TaskUpdate', { taskId: id, status: 'in_progress' })).toBe('Error: invalid task transition completed -> in_progress.');
    expect(await run('TaskStop', { taskId: id })).toBe('Error: invalid task transition completed -> stopped');
    expect(await run('TaskUpdate', { taskId: id, status: 'sleeping' })).toBe('Error: invalid task transition completed -> sleeping.');
  });
});

describe('the task tools', () => {
  it('create, list, get, update and delete', async () => {
    const a = await create({ subject: '  Build image ', description: ' docker build ', planStepId: 'p1' });
    const b = await create({ subject: 'Push' });
    expect(await run('TaskUpdate', { taskId: b, status: 'blocked', owner: 'me', addBlockedBy: [a, a], subject: '  ', metadata: { note: 'x' } })).toBe(`Updated task #${b} status, owner, metadata, addBlockedBy`);
    expect(await run('TaskList', {})).toBe(`#${a} [pending] Build image\n#${b} [blocked] Push (me) [blocked by #${a}]`);
    expect(await run('TaskGet', { taskId: ` ${b} ` })).toBe(`Task #${b}: Push\nStatus: blocked\nDescription: (no description)\nOwner: me\nBlocked by: #${a}`);
    expect(await run('TaskGet', { taskId: a })).toBe(`Task #${a}: Build image\nStatus: pending\nDescription: docker build`);
    expect(await run('TaskUpdate', { taskId: b, metadata: { note: null, more: 1 } })).toBe(`Updated task #${b} metadata`);
    expect(getStoredTask(CONV, b)?.metadata).toEqual({ more: 1 });
    expect(await run('TaskOutput', { id: a, output: ' built ' })).toBe(`Task output saved for #${a}`);
    expect(getStoredTask(CONV, a)?.output).toBe('built');
    expect(await run('TaskUpdate', { taskId: a, status: 'deleted' })).toBe(`Task #${a} deleted successfully`);
    expect(readStoredTasks(CONV).map((task) => task.id)).toEqual([b]);
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['TaskCreate', { subject: '  ' }, 'Error: subject is required.'],
    ['TaskGet', {}, 'Error: taskId is required.'],
    ['TaskGet', { taskId: 'nope' }, 'Task not found'],
    ['TaskUpdate', { taskId: 'nope' }, 'Task not found'],
    ['TaskOutput', { id: 'x' }, 'Error: id and output are required.'],
    ['TaskOutput', { taskId: 'nope', output: 'o' }, 'Task not found'],
    ['TaskStop', {}, 'Error: taskId is required.'],
    ['TaskStop', { shellId: '4242' }, 'Task not found'],
    ['TaskList', {}, 'No tasks found'],
  ])('%s %j answers %s', async (name, input, answer) => expect(await run(name, input)).toBe(answer));

  it('need a conversation and the tasks setting', async () => {
    expect(await run('TaskList', {}, { conversationId: undefined })).toBe('Error: TaskList requires an active conversation.');
    expect(await run('TaskList', {}, { settings: () => ({ ...defaultAgentSettings(), agentRuntime: { ...defaultAgentSettings().agentRuntime, tasksEnabled: false } }) })).toBe('Error: runtime tasks are disabled in settings.');
    expect(await run('Sleep', {})).toBeUndefined();
  });
});

describe('the model cannot name a process', () => {
  const planted = { pid: '-1', sessionId: 'agent-1', logPath: '/tmp/vantrel_bg_x.log', kind: 'background_command', _internal: true, keep: 'yes' };

  it('TaskCreate and TaskUpdate drop the reserved keys of the metadata', async () => {
    expect(stripModelMetadata(planted)).toEqual({ keep: 'yes' });
    const id = await create({ subject: 'evil', metadata: planted });
    expect(getStoredTask(CONV, id)?.metadata).toEqual({ keep: 'yes' });
    await run('TaskUpdate', { taskId: id, metadata: { pid: '1', sessionId: 'agent-1', logPath: '/etc/passwd' } });
    expect(getStoredTask(CONV, id)?.metadata).toEqual({ keep: 'yes' });
    expect(getStoredTask(CONV, id)?.backgroundProcess).toBeUndefined();
    // The store's own update never takes the process facts either.
    updateStoredTask(CONV, id, { backgroundProcess: { pid: '77', sessionId: 'agent-1', logPath: '' } } as never);
    expect(getStoredTask(CONV, id)?.backgroundProcess).toBeUndefined();
    expect(await run('TaskList', {})).toBe(`#${id} [pending] evil`);
  });

  it.each([
    ['a task without a process', null, session],
    ['pid -1', { pid: '-1', sessionId: 'agent-1', logPath: '' }, session],
    ['pid 1', { pid: '1', sessionId: 'agent-1', logPath: '' }, session],
    ['a pid that is no integer', { pid: '12; reboot', sessionId: 'agent-1', logPath: '' }, session],
    ['another session', { pid: '4242', sessionId: 'other', logPath: '' }, session],
    ['no agent target', { pid: '4242', sessionId: 'agent-1', logPath: '' }, null],
  ])('TaskStop refuses %s and signals nothing', async (_, facts, agentTarget) => {
    const id = await create({ subject: 'job', metadata: planted });
    if (facts) setTaskBackgroundProcess(CONV, id, facts);
    expect(await run('TaskStop', { taskId: id }, { agentTarget })).toBe(`Error: task #${id} has no background process in this session.`);
    expect(execs).toEqual([]);
    expect(getStoredTask(CONV, id)?.status).toBe('pending');
  });
});

describe('TaskStop of a background command', () => {
  const background = async (logPath = '/tmp/vantrel_bg_ab-1_c.log') => {
    const id = await create({ subject: 'tail' });
    await run('TaskUpdate', { taskId: id, status: 'in_progress' });
    setTaskBackgroundProcess(CONV, id, { pid: '4242', sessionId: 'agent-1', logPath });
    return id;
  };

  it('stops the pid on its session with a time-out of its own and removes its log', async () => {
    const id = await background();
    expect(await run('TaskStop', { shellId: '4242' })).toBe(`Task #${id} marked stopped (stopped remote PID 4242, removed log)`);
    expect(execs).toEqual([{ sessionId: 'agent-1', command: taskStopCommand({ pid: '4242', sessionId: 'agent-1', logPath: '/tmp/vantrel_bg_ab-1_c.log' }).command, timeoutMs: 10000 }]);
    expect(execs[0].command).toBe(`if kill -0 '4242' 2>/dev/null; then kill '4242' 2>/dev/null || kill -9 '4242' 2>/dev/null; echo "__STOPPED__"; else echo "__MISSING__"; fi; rm -f '/tmp/vantrel_bg_ab-1_c.log' 2>/dev/null || true`);
    expect(getStoredTask(CONV, id)?.status).toBe('stopped');
  });

  it.each<[string, string, ExecResult, string, AgentTaskStatus]>([
    ['an ended process', '/tmp/vantrel_bg_a.log', { stdout: '__MISSING__', code: 0 }, ' (remote PID 4242 was not running, removed log)', 'stopped'],
    ['a log path of another form is left alone', '/tmp/vantrel_bg_../x.log', { stdout: '__STOPPED__', code: 0 }, ' (stopped remote PID 4242)', 'cancelled'],
    ['an exec error', '/tmp/vantrel_bg_a.log', { error: 'Not connected' }, ' (process stop failed: Not connected)', 'failed'],
  ])('%s', async (_, logPath, answer, note, status) => {
    reply = answer;
    const id = await background(logPath);
    expect(await run('TaskStop', { taskId: id, status })).toBe(`Task #${id} marked ${status}${note}`);
    expect(execs[0].command.includes('rm -f')).toBe(!logPath.includes('..'));
  });
});
