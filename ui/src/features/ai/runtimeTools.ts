// The agent's own working state: the todo checklist, the tool-name search, pauses, skills, and
// notebook cells on the host.
import { readAgentSettings, type AgentSettings } from './agentSettings';
import { editNotebook, notebookPathOf, type Notebook } from './notebookEdit';
import { sleep } from './providerRequest';
import { applyTodoWrite, TODO_DISABLED_TEXT, type TodoListItem } from './todoWrite';
import { searchToolNames } from './toolSearch';
import type { CommandSession } from './toolCommand';
import { sleepSeconds } from './turn/toolTimeouts';

/** The file tools' read and write, as NotebookEdit goes through them. */
export interface NotebookFiles {
  /** The file's whole text; null when it does not exist. */
  read(session: CommandSession, path: string): Promise<string | null>;
  /** Writes through the file tools' write executor (its card shows Write and "write_file <path>"); answers as it does. */
  write(session: CommandSession, path: string, content: string): Promise<string>;
}

export interface RuntimeToolDeps {
  agentTarget?: CommandSession | null;
  abortSignal?: AbortSignal;
  getTodos(): readonly TodoListItem[];
  setTodos(items: TodoListItem[]): void;
  notebookFiles?: NotebookFiles;
  settings?: () => AgentSettings;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

async function sleepTool(input: Record<string, unknown>, signal?: AbortSignal): Promise<string> {
  const seconds = sleepSeconds(input.seconds);
  await sleep(seconds * 1000, signal).catch(() => undefined);
  return `Slept for ${seconds} ${seconds === 1 ? 'second' : 'seconds'}.`;
}

function skillTool(input: Record<string, unknown>, settings: AgentSettings): string {
  const enabled = settings.skills.filter((skill) => skill.enabled);
  if (enabled.length === 0) return 'No enabled custom skills found in Settings → AI → Instructions.';
  const query = (text(input.name) || text(input.skill) || text(input.query)).trim().toLowerCase();
  const selected = query ? enabled.filter((skill) => skill.name.toLowerCase().includes(query) || skill.description.toLowerCase().includes(query)) : enabled;
  if (selected.length === 0) return `No enabled skills matched "${query}".`;
  return selected.map((skill) => `Skill: ${skill.name}\nDescription: ${skill.description || '(no description)'}\nInstructions:\n${skill.instructions}`).join('\n\n---\n\n');
}

async function notebookTool(input: Record<string, unknown>, deps: RuntimeToolDeps): Promise<string> {
  const session = deps.agentTarget;
  if (!session || !deps.notebookFiles) return 'Error: NotebookEdit requires an active agent SSH session.';
  const path = notebookPathOf(input);
  if (!path) return 'Error: notebook path is required.';
  const content = await deps.notebookFiles.read(session, path);
  if (content === null) return `Error: notebook not found: ${path}`;
  let notebook: Notebook;
  try {
    notebook = JSON.parse(content) as Notebook;
  } catch {
    return `Error: notebook is not valid JSON: ${path}`;
  }
  const edited = editNotebook(notebook, input, path);
  if (typeof edited === 'string') return edited;
  return deps.notebookFiles.write(session, path, `${JSON.stringify(edited, null, 2)}\n`);
}

/** The answer of a runtime tool, or undefined when the name is not one of them. */
export async function handleRuntimeTool(name: string, input: Record<string, unknown>, deps: RuntimeToolDeps): Promise<string | undefined> {
  const settings = (deps.settings ?? readAgentSettings)();
  switch (name) {
    case 'TodoWrite': {
      if (!settings.enableTodoPlanning) return TODO_DISABLED_TEXT;
      const { items, answer } = applyTodoWrite(deps.getTodos(), input.todos);
      deps.setTodos(items);
      return answer;
    }
    case 'ToolSearch':
      return searchToolNames(input.query, input.max_results);
    case 'Sleep':
      return sleepTool(input, deps.abortSignal);
    case 'Skill':
      return skillTool(input, settings);
    case 'NotebookEdit':
      return notebookTool(input, deps);
    default:
      return undefined;
  }
}
