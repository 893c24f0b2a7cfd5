import { handleRuntimeTool, type RuntimeToolDeps } from './runtimeTools';
import { handleTaskTool, type TaskToolDeps } from './taskTools';
import type { ToolHandler } from './toolRunner';

export type RuntimeHandlerDeps = RuntimeToolDeps & TaskToolDeps;

/** The runner's first handlers, in the order it asks them: the runtime tools, then the task tools. */
export function createRuntimeHandlers(deps: RuntimeHandlerDeps): ToolHandler[] {
  return [(name, input) => handleRuntimeTool(name, input, deps), (name, input) => handleTaskTool(name, input, deps)];
}
