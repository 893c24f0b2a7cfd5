// Inputs of the system prompt builders.
import type { AgentPermissionMode } from '../../../types/aiRuntime';
import type { ChatMode } from '../../../types/aiConversation';

export interface TodoItem {
  content: string;
  status: string;
  activeForm?: string;
}

export interface RuntimePromptParams {
  mode: ChatMode;
  customInstructions: string;
  skillsInstructions: string;
  sessionContextNote: string;
  projectInstructions: string;
  persistentMemoryNote: string;
  sessionMemoryLines: readonly string[];
  mcpToolsNote?: string;
  outputStyle: string;
  language: string;
  permissionMode: AgentPermissionMode;
  maxIterations: number;
  todoItems: readonly TodoItem[];
  /** Whether the todo sub-block of the agent rules is sent. */
  enableTodoPlanning?: boolean;
  modelId?: string;
  /** US English long date; today when missing. */
  date?: string;
  askRunCommandAvailable?: boolean;
}

export interface BuildSystemNoteParams {
  baseSystemNote: string | null;
  chatMode: ChatMode;
  agentSessionId: string | null;
  askFileSessionId: string | null;
  askRunCommandAvailable: boolean;
  sessionContextNote: string;
  maxIterations: number;
  todoItems: readonly TodoItem[];
  customInstructions: string;
  skillsInstructions: string;
  getSessionMemoryLines: () => readonly string[];
  mcpToolsNote: string;
  projectInstructions: string;
  persistentMemoryNote: string;
  modelId?: string;
  date?: string;
}
