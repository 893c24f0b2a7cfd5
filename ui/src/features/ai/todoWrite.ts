// The agent's todo checklist: a whole new list each call, at most twelve items, one in progress.
import { randomId } from '../../lib/randomId';

export type TodoStatus = 'pending' | 'in_progress' | 'completed' | 'blocked' | 'skipped';

/** One item of the checklist that the composer shows. */
export interface TodoListItem {
  id: string;
  text: string;
  activeForm: string;
  status: TodoStatus;
}

export const MAX_TODO_ITEMS = 12;
export const TODO_DISABLED_TEXT = 'TodoWrite is disabled. Enable "Auto-generate Task Plan" in Settings → Agent → Execution.';
export const TODO_UPDATED_TEXT =
  'Todos have been modified successfully. Ensure that you continue to use the todo list to track your progress. Please proceed with the current tasks if applicable.';
export const VERIFICATION_NOTE = '\n\nNOTE: You just closed out 3+ tasks and none of them was a verification step. Before writing your final summary, run a verification pass.';

const trimmed = (value: unknown) => (typeof value === 'string' ? value.trim() : '');
const statusOf = (value: unknown): TodoStatus => (value === 'in_progress' || value === 'completed' ? value : 'pending');

export interface TodoWriteResult {
  items: TodoListItem[];
  answer: string;
}

/** The list after a TodoWrite call and the tool's answer. */
export function applyTodoWrite(previous: readonly TodoListItem[], todos: unknown): TodoWriteResult {
  let inProgressSeen = false;
  const given = (Array.isArray(todos) ? todos : []).flatMap((raw: Record<string, unknown>) => {
    const text = trimmed(raw?.content) || trimmed(raw?.text);
    if (!text) return [];
    let status = statusOf(raw.status);
    if (status === 'in_progress') {
      if (inProgressSeen) status = 'pending';
      inProgressSeen = true;
    }
    return [{ id: randomId(), text, activeForm: trimmed(raw.activeForm) || text, status }];
  });
  const kept = given.slice(0, MAX_TODO_ITEMS);
  const allDone = kept.length > 0 && kept.every((item) => item.status === 'completed');
  const verificationMissing = allDone && given.length >= 3 && !given.some((item) => item.text.toLowerCase().includes('verif'));
  const answer = `${TODO_UPDATED_TEXT}${verificationMissing ? VERIFICATION_NOTE : ''}`;
  if (allDone) return { items: [], answer };
  const taken = new Set<string>();
  const items = kept.map((item) => {
    const same = previous.find((old) => !taken.has(old.id) && old.text === item.text && old.activeForm === item.activeForm);
    if (!same) return item;
    taken.add(same.id);
    return { ...item, id: same.id };
  });
  return { items, answer };
}
