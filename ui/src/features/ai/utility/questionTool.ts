// ask_question: each question waits in the panel for the user's answer, at most five minutes.
import { randomId } from '../../../lib/randomId';
import type { PendingQuestion } from '../../../types/aiRuntime';

export const QUESTION_WAIT_MS = 5 * 60 * 1000;
export const QUESTION_TIMED_OUT = '(no answer provided — question timed out after 5 minutes)';
const CANCELLED = 'Error: Session cancelled.';

class Aborted extends Error {}

export interface QuestionDeps {
  askQuestion?: (question: PendingQuestion) => Promise<string>;
  abortSignal?: AbortSignal;
}

export function questionOptions(value: unknown): string[] | undefined {
  if (!Array.isArray(value)) return undefined;
  return value
    .map((item) => (typeof item === 'string' ? item : typeof item === 'object' && item !== null && typeof (item as { label?: unknown }).label === 'string' ? (item as { label: string }).label : ''))
    .map((item) => item.trim())
    .filter(Boolean);
}

function askOne(ask: NonNullable<QuestionDeps['askQuestion']>, question: string, options: string[] | undefined, signal?: AbortSignal): Promise<string> {
  if (signal?.aborted) return Promise.reject(new Aborted());
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => finish(() => resolve(QUESTION_TIMED_OUT)), QUESTION_WAIT_MS);
    const onAbort = () => finish(() => reject(new Aborted()));
    function finish(settle: () => void) {
      clearTimeout(timer);
      signal?.removeEventListener('abort', onAbort);
      settle();
    }
    signal?.addEventListener('abort', onAbort, { once: true });
    ask({ id: randomId(), question, ...(options && options.length > 0 ? { options } : {}) }).then(
      (answer) => finish(() => resolve(answer)),
      (error: unknown) => finish(() => reject(error instanceof Error ? error : new Error(String(error)))),
    );
  });
}

export async function askQuestionTool(input: Record<string, unknown>, deps: QuestionDeps): Promise<string> {
  const ask = deps.askQuestion;
  if (!ask) return 'Error: ask_question is not supported in this context.';
  try {
    if (Array.isArray(input.questions) && input.questions.length > 0) {
      const answers: Record<string, string> = {};
      for (const record of input.questions as Array<Record<string, unknown>>) {
        const question = typeof record?.question === 'string' ? record.question.trim() : '';
        if (question) answers[question] = await askOne(ask, question, questionOptions(record.options), deps.abortSignal);
      }
      return JSON.stringify({ questions: input.questions, answers, ...(input.annotations !== undefined ? { annotations: input.annotations } : {}) }, null, 2);
    }
    const question = typeof input.question === 'string' ? input.question.trim() : '';
    if (!question) return 'Error: question is required.';
    return (await askOne(ask, question, questionOptions(input.options), deps.abortSignal)) || '(no answer provided)';
  } catch (error) {
    if (error instanceof Aborted) return CANCELLED;
    throw error;
  }
}
