import { beforeEach, expect, it } from 'vitest';
import type { ExecOptions } from '../../types/api';
import { defaultAgentSettings } from './agentSettings';
import { readAgentRuntimeEvents } from './diagnostics';
import { createRuntimeHandlers } from './runtimeHandlers';
import { setTaskBackgroundProcess } from './tasks';
import type { TodoListItem } from './todoWrite';
import { createToolRunner } from './toolRunner';

beforeEach(() => localStorage.clear());

it('the runner offers runtime and task tools to their handlers before the permission engine, aliases included', async () => {
  const execs: ExecOptions[] = [];
  let todos: TodoListItem[] = [];
  const agentTarget = { sessionId: 'agent-r', hostLabel: 'h' };
  const run = createToolRunner({
    conversationId: 'conv-r',
    agentTarget,
    addCard: () => undefined,
    agentMode: true,
    settings: defaultAgentSettings,
    handlers: createRuntimeHandlers({
      conversationId: 'conv-r',
      agentTarget,
      getTodos: () => todos,
      setTodos: (items) => (todos = items),
      exec: async (options) => (execs.push(options), { stdout: '__STOPPED__', code: 0 }),
      settings: defaultAgentSettings,
    }),
  });
  expect(await run('ToolSearch', { query: 'task' })).toBe('TaskCreate\nTaskGet\nTaskList\nTaskOutput\nTaskStop');
  expect(await run('TodoWrite', { todos: [{ content: 'check disk', status: 'in_progress', activeForm: 'Checking disk' }] })).toMatch(/^Todos have been modified/);
  expect(todos).toMatchObject([{ text: 'check disk', status: 'in_progress' }]);
  const id = /#(\S+) created/.exec(await run('TaskCreate', { subject: 'tail log' }))![1];
  setTaskBackgroundProcess('conv-r', id, { pid: '3131', sessionId: 'agent-r', logPath: '/tmp/vantrel_bg_r.log' });
  expect(await run('KillShell', { shellId: '3131' })).toBe(`Task #${id} marked stopped (stopped remote PID 3131, removed log)`);
  expect(execs).toHaveLength(1);
  expect(readAgentRuntimeEvents().filter((event) => event.type === 'permission')).toEqual([]);
});
