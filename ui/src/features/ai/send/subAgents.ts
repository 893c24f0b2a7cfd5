// The sub-agents of one request: how many may start, which share a run, how long one may take,
// and what the parent's model reads back.
import type { AgentPermissionMode, SubAgentRequest } from '../../../types/aiRuntime';
import { appendAgentRuntimeEvent } from '../diagnostics';
import { errorMessage } from '../providerRequest';
import { systemClock, type Clock } from '../turn/clock';

export const MAX_SUBAGENTS_PER_TURN = 3;
export const SUBAGENT_MAX_ITERATIONS = 25;
export const SUBAGENT_WALL_CLOCK_MS = 300000;
export const SUBAGENT_TIMEOUT_TEXT = 'Sub-agent timeout after 300 s';
export const TASK_REQUIRED_TEXT = 'Error: task is required.';
export const SPAWN_LIMIT_TEXT = 'Error: sub-agent spawn limit reached for this turn.';

/** One sub-agent as the spawner runs it: the mode and budget already settled. */
export interface SubAgentRun extends SubAgentRequest {
  mode: AgentPermissionMode;
  budget: number;
}

export interface SubagentTaskResult {
  status: 'completed' | 'failed';
  summary: string;
  findings: string[];
  touchedPaths?: string[];
}

const MODE_RANK: Record<AgentPermissionMode, number> = { default: 0, accept_edits: 1, bypass_permissions: 2 };

/** A sub-agent never gets more than its parent was given. */
export function lesserPermissionMode(configured: AgentPermissionMode, asked: AgentPermissionMode): AgentPermissionMode {
  return MODE_RANK[asked] < MODE_RANK[configured] ? asked : configured;
}

const PATH_RUN = /\/[\w.@-][\w.@/-]*/g;

export function subagentTaskResult(text: string): SubagentTaskResult {
  const lines = text.split('\n').map((line) => line.trim()).filter((line) => line !== '');
  const paths = [...new Set(text.match(PATH_RUN) ?? [])].slice(0, 12);
  return {
    status: text.startsWith('Error:') ? 'failed' : 'completed',
    summary: text.slice(0, 600),
    findings: lines.slice(0, 8),
    ...(paths.length ? { touchedPaths: paths } : {}),
  };
}

export interface CoordinatorOptions {
  conversationId?: string;
  maxSubagentsPerTurn: number;
  /** Runs the sub-agent to its text; the signal fires at its wall-clock limit or with the request's. */
  spawn: (run: SubAgentRun, signal: AbortSignal) => Promise<string>;
  /** The mode and budget every sub-agent of this request starts from. */
  configuredMode: AgentPermissionMode;
  budget: number;
  /** The request's abort, which ends every sub-agent with it. */
  signal?: AbortSignal;
  clock?: Clock;
}

export interface AgentRuntimeCoordinator {
  run(request: SubAgentRequest): Promise<string>;
  getState(): { running: number; spawned: number };
}

export function createAgentRuntimeCoordinator(options: CoordinatorOptions): AgentRuntimeCoordinator {
  const clock = options.clock ?? systemClock;
  const running = new Map<string, Promise<string>>();
  let spawned = 0;
  const log = (action: 'spawned' | 'completed' | 'failed' | 'deduped', detail: string) =>
    appendAgentRuntimeEvent({ type: 'subagent', action, detail, ...(options.conversationId ? { conversationId: options.conversationId } : {}) });

  async function start(run: SubAgentRun, fingerprint: string): Promise<string> {
    const controller = new AbortController();
    const endWithParent = () => controller.abort(options.signal?.reason);
    if (options.signal?.aborted) endWithParent();
    options.signal?.addEventListener('abort', endWithParent, { once: true });
    let cancelTimer = () => undefined as void;
    const timedOut = new Promise<never>((_, reject) => {
      cancelTimer = clock.schedule(() => {
        // Aborting the sub-agent answers its open calls as aborted and takes its cards away.
        controller.abort(new Error(SUBAGENT_TIMEOUT_TEXT));
        reject(new Error(SUBAGENT_TIMEOUT_TEXT));
      }, SUBAGENT_WALL_CLOCK_MS);
    });
    try {
      const text = await Promise.race([options.spawn(run, controller.signal), timedOut]);
      const result = subagentTaskResult(text);
      log(result.status, result.summary);
      return JSON.stringify(result, null, 2);
    } catch (error) {
      log('failed', errorMessage(error).slice(0, 240));
      throw error;
    } finally {
      cancelTimer();
      options.signal?.removeEventListener('abort', endWithParent);
      running.delete(fingerprint);
    }
  }

  return {
    run(request) {
      const task = request.task.trim();
      if (!task) return Promise.resolve(TASK_REQUIRED_TEXT);
      const run: SubAgentRun = { ...request, task, mode: lesserPermissionMode(options.configuredMode, request.mode), budget: options.budget };
      const fingerprint = [run.mode, run.budget, run.model || 'default', run.isolation || 'none', task].join(':');
      if (spawned >= options.maxSubagentsPerTurn) return Promise.resolve(SPAWN_LIMIT_TEXT);
      const shared = running.get(fingerprint);
      if (shared) {
        log('deduped', task.slice(0, 160));
        return shared;
      }
      spawned += 1;
      log('spawned', task.slice(0, 160));
      const promise = start(run, fingerprint);
      running.set(fingerprint, promise);
      return promise;
    },
    getState: () => ({ running: running.size, spawned }),
  };
}
