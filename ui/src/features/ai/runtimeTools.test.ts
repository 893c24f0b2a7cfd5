import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultAgentSettings, type AgentSettings } from './agentSettings';
import { editNotebook } from './notebookEdit';
import { handleRuntimeTool, type NotebookFiles, type RuntimeToolDeps } from './runtimeTools';
import { applyTodoWrite, TODO_DISABLED_TEXT, TODO_UPDATED_TEXT, VERIFICATION_NOTE, type TodoListItem } from './todoWrite';
import { searchToolNames } from './toolSearch';

const settings = (patch: Partial<AgentSettings> = {}) => () => ({ ...defaultAgentSettings(), ...patch });
function deps(patch: Partial<RuntimeToolDeps> = {}) {
  let todos: TodoListItem[] = [];
  const value: RuntimeToolDeps = { getTodos: () => todos, setTodos: (items) => (todos = items), settings: settings(), ...patch };
  return { deps: value, todos: () => todos };
}
const todo = (content: string, status = 'pending', activeForm?: string) => ({ content, status, ...(activeForm ? { activeForm } : {}) });

describe('TodoWrite', () => {
  it.each([
    ['two in progress keep only the first', [todo('a', 'in_progress'), todo('b', 'in_progress')], ['in_progress', 'pending']],
    ['thirteen items keep twelve', Array.from({ length: 13 }, (_, i) => todo(`t${i}`)), Array(12).fill('pending')],
    ['items without text are dropped, text falls back to `text`', [{ content: '  ' }, { text: ' b ', status: 'done?' }], ['pending']],
    ['every item completed empties the list', [todo('a', 'completed'), todo('b', 'completed')], []],
  ])('%s', (_, todos, statuses) => {
    expect(applyTodoWrite([], todos).items.map((item) => item.status)).toEqual(statuses);
  });

  it.each([
    [[todo('build', 'completed'), todo('ship', 'completed'), todo('tell', 'completed')], true],
    [[todo('build', 'completed'), todo('Verify the release', 'completed'), todo('tell', 'completed')], false],
    [[todo('build', 'completed'), todo('ship', 'completed')], false],
    [[todo('build', 'completed'), todo('ship', 'completed'), todo('tell', 'pending')], false],
  ])('closing three or more without verification adds the note (%#)', (todos, note) => {
    expect(applyTodoWrite([], todos).answer).toBe(`${TODO_UPDATED_TEXT}${note ? VERIFICATION_NOTE : ''}`);
  });

  it('keeps the ids of unchanged items, each old id taken once', () => {
    const first = applyTodoWrite([], [todo('a'), todo('a'), todo('b', 'pending', 'Doing b')]).items;
    const second = applyTodoWrite(first, [todo('a', 'in_progress'), todo('b'), todo('a')]).items;
    expect(second.map((item) => item.id)).toEqual([first[0].id, expect.not.stringMatching(first[2].id), first[1].id]);
    expect(second[0]).toMatchObject({ text: 'a', activeForm: 'a', status: 'in_progress' });
  });

  it('replaces the composer list through the handler, or refuses when planning is off', async () => {
    const on = deps();
    expect(await handleRuntimeTool('TodoWrite', { todos: [todo('a')] }, on.deps)).toBe(TODO_UPDATED_TEXT);
    expect(on.todos().map((item) => item.text)).toEqual(['a']);
    const off = deps({ settings: settings({ enableTodoPlanning: false }) });
    expect(await handleRuntimeTool('TodoWrite', { todos: [todo('a')] }, off.deps)).toBe(TODO_DISABLED_TEXT);
    expect(off.todos()).toEqual([]);
  });
});

describe('ToolSearch', () => {
  it.each<[unknown, unknown, string]>([
    ['select:bash', undefined, 'Bash'],
    ['select: nothing ', undefined, 'No tools matched "nothing".'],
    ['task', undefined, 'TaskCreate\nTaskGet\nTaskList\nTaskOutput\nTaskStop'],
    ['  TASK ', 2.9, 'TaskCreate\nTaskGet'],
    ['read', 'many', 'Read\nReadMcpResource\nReadMcpResourceTool'],
    ['mcp list', 0, 'MCP'],
    ['zzz', undefined, 'No tools matched "zzz".'],
    ['   ', undefined, 'Error: query is required.'],
  ])('%j (max %j)', (query, max, answer) => expect(searchToolNames(query, max)).toBe(answer));
});

describe('Sleep', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    [1, 'Slept for 1 second.', 1000],
    [20, 'Slept for 20 seconds.', 20000],
    [90, 'Slept for 30 seconds.', 30000],
  ])('%i completes after its clamped time', async (seconds, answer, ms) => {
    let done: string | undefined;
    void handleRuntimeTool('Sleep', { seconds }, deps().deps).then((out) => (done = out));
    await vi.advanceTimersByTimeAsync(ms - 1);
    expect(done).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(answer);
  });

  it('ends at once when the turn stops', async () => {
    const controller = new AbortController();
    const slept = handleRuntimeTool('Sleep', { seconds: 20 }, deps({ abortSignal: controller.signal }).deps);
    controller.abort();
    expect(await slept).toBe('Slept for 20 seconds.');
  });
});

describe('Skill', () => {
  const skill = (name: string, description: string, enabled = true) => ({ id: name, name, description, instructions: `do ${name}`, enabled, workspaceIds: [] });
  it.each([
    [[], {}, 'No enabled custom skills found in Settings → AI → Instructions.'],
    [[skill('deploy', 'ship it'), skill('off', 'x', false)], {}, 'Skill: deploy\nDescription: ship it\nInstructions:\ndo deploy'],
    [[skill('deploy', ''), skill('backup', 'Nightly DB dump')], { query: 'db' }, 'Skill: backup\nDescription: Nightly DB dump\nInstructions:\ndo backup'],
    [[skill('deploy', '')], { name: 'deploy' }, 'Skill: deploy\nDescription: (no description)\nInstructions:\ndo deploy'],
    [[skill('deploy', '')], { skill: 'Nope' }, 'No enabled skills matched "nope".'],
  ])('%#', async (skills, input, answer) => {
    expect(await handleRuntimeTool('Skill', input, deps({ settings: settings({ skills }) }).deps)).toBe(answer);
  });
});

describe('NotebookEdit', () => {
  const nb = () => ({ nbformat: 4, cells: [{ cell_type: 'code', id: 'a1', source: ['x = 1'], execution_count: 3, outputs: [{ text: '1' }], metadata: {} }, { cell_type: 'markdown', id: 'b2', source: ['# T'], metadata: {} }] });

  it.each<[string, Record<string, unknown>, unknown]>([
    ['replaces a code cell, clearing its count', { cell_number: 1, new_source: 'y = 2\r\nprint(y)' }, [{ id: 'a1', source: ['y = 2\n', 'print(y)'], execution_count: null, outputs: [{ text: '1' }] }, { id: 'b2' }]],
    ['a cell id wins over the number', { cell_id: 'b2', cell_number: 1, source: 'text' }, [{ id: 'a1', source: ['x = 1'] }, { id: 'b2', cell_type: 'markdown', source: ['text'] }]],
    ['inserts after the target', { cellIndex: 1, edit_mode: 'insert', content: 'z', cell_type: 'markdown' }, [{ id: 'a1' }, { cell_type: 'markdown', source: ['z'], metadata: {} }, { id: 'b2' }]],
    ['inserts before the target', { cell_index: 2, operation: 'INSERT_BEFORE', source: 'w' }, [{ id: 'a1' }, { cell_type: 'code', source: ['w'], execution_count: null, outputs: [] }, { id: 'b2' }]],
    ['deletes the target', { cell_number: 2, edit_mode: 'delete' }, [{ id: 'a1' }]],
    ['refuses a cell past the end', { cell_number: 3, source: 'q' }, 'Error: notebook cell index out of range for /n.ipynb'],
  ])('%s', (_, input, expected) => {
    const out = editNotebook(nb(), input, '/n.ipynb');
    if (typeof expected === 'string') expect(out).toBe(expected);
    else expect(typeof out === 'string' ? out : out.cells).toMatchObject(expected as object[]);
  });

  it('an empty notebook has no target to replace or delete', () => {
    expect(editNotebook({ cells: [] }, { source: 'a' }, 'p')).toBe('Error: cannot replace notebook cell because no target cell was found.');
    expect(editNotebook({ cells: [] }, { edit_mode: 'delete' }, 'p')).toBe('Error: cannot delete notebook cell because no target cell was found.');
    expect(editNotebook({ cells: [] }, { edit_mode: 'insert_before', source: 'a' }, 'p')).toMatchObject({ cells: [{ source: ['a'] }] });
  });

  it('reads the whole file, writes it back indented by two, and answers with the write', async () => {
    const files = new Map([['/n.ipynb', JSON.stringify(nb())], ['/bad.ipynb', '{']]);
    const writes: string[] = [];
    const notebookFiles: NotebookFiles = {
      read: async (_, path) => files.get(path) ?? null,
      write: async (_, path, content) => (writes.push(content), `Successfully wrote ${path}`),
    };
    const run = (input: Record<string, unknown>, target = { sessionId: 's', hostLabel: 'h' }) => handleRuntimeTool('NotebookEdit', input, deps({ agentTarget: target, notebookFiles }).deps);
    expect(await run({ notebook_path: ' /n.ipynb ', cell_number: 2, edit_mode: 'delete' })).toBe('Successfully wrote /n.ipynb');
    expect(writes[0]).toBe(`${JSON.stringify({ ...nb(), cells: [nb().cells[0]] }, null, 2)}\n`);
    expect(await run({ path: '/none.ipynb' })).toBe('Error: notebook not found: /none.ipynb');
    expect(await run({ file_path: '/bad.ipynb' })).toBe('Error: notebook is not valid JSON: /bad.ipynb');
    expect(await run({})).toBe('Error: notebook path is required.');
    expect(await handleRuntimeTool('NotebookEdit', { path: '/n.ipynb' }, deps({ notebookFiles }).deps)).toBe('Error: NotebookEdit requires an active agent SSH session.');
    expect(writes).toHaveLength(1);
  });
});

it('other names are not the runtime handler\'s', async () => {
  expect(await handleRuntimeTool('TaskList', {}, deps().deps)).toBeUndefined();
});
