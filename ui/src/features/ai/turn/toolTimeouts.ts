// The one table of tool time-outs. A command's exec limit, the runner's race around it and the
// pipeline's time-out all derive from one effective command time-out, so no layer cuts a
// command short of the time the model or the user gave it.

export const COMMAND_TIMEOUT_MIN_SEC = 30;
export const COMMAND_TIMEOUT_MAX_SEC = 300;
export const MODEL_TIMEOUT_MIN_MS = 1000;
export const MODEL_TIMEOUT_MAX_MS = 600000;
/** The runner's race ends a command this long after its exec limit. */
export const COMMAND_RACE_MARGIN_MS = 1500;
/** The pipeline's time-out comes this long after the runner's race, so the race's text wins. */
export const COMMAND_PIPELINE_MARGIN_MS = 1500;
/** The question tool's own wait for an answer. */
export const QUESTION_WAIT_MS = 300000;
export const QUESTION_MARGIN_MS = 5000;
export const SLEEP_MARGIN_MS = 2000;
export const SLEEP_MIN_SEC = 1;
export const SLEEP_MAX_SEC = 30;
export const DEFAULT_TOOL_TIMEOUT_MS = 10000;

const FIXED_TIMEOUT_MS: Readonly<Record<string, number>> = {
  write_file: 15000,
  read_file: 15000,
  str_replace: 15000,
  list_directory: 15000,
  glob_files: 20000,
  grep_files: 25000,
  web_search: 20000,
  fetch_url: 20000,
  spawn_agent: 300000,
  ask_question: QUESTION_WAIT_MS + QUESTION_MARGIN_MS,
};

export interface CommandTimeouts {
  /** The effective command time-out: what the host exec may run for. */
  execMs: number;
  /** The runner's race around the exec. */
  raceMs: number;
  /** The pipeline's time-out of the whole call. */
  pipelineMs: number;
}

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

/** The model's `timeout` in milliseconds when it asked for one; below 1000 counts as none. */
export function modelCommandTimeoutMs(timeout: unknown): number | null {
  const value = typeof timeout === 'number' ? timeout : typeof timeout === 'string' && timeout.trim() !== '' ? Number(timeout) : NaN;
  if (!Number.isFinite(value) || value < MODEL_TIMEOUT_MIN_MS) return null;
  return Math.min(value, MODEL_TIMEOUT_MAX_MS);
}

/** The Command timeout setting in milliseconds, held to its 30..300 s range. */
export function settingCommandTimeoutMs(commandTimeoutSec: number): number {
  const seconds = Number.isFinite(commandTimeoutSec) ? commandTimeoutSec : COMMAND_TIMEOUT_MAX_SEC;
  return clamp(seconds, COMMAND_TIMEOUT_MIN_SEC, COMMAND_TIMEOUT_MAX_SEC) * 1000;
}

export function commandTimeouts(modelTimeout: unknown, commandTimeoutSec: number): CommandTimeouts {
  const execMs = modelCommandTimeoutMs(modelTimeout) ?? settingCommandTimeoutMs(commandTimeoutSec);
  const raceMs = execMs + COMMAND_RACE_MARGIN_MS;
  return { execMs, raceMs, pipelineMs: raceMs + COMMAND_PIPELINE_MARGIN_MS };
}

/** The seconds `Sleep` waits: its input held to 1..30, 1 when not a number. */
export function sleepSeconds(seconds: unknown): number {
  const value = typeof seconds === 'number' && Number.isFinite(seconds) ? seconds : SLEEP_MIN_SEC;
  return clamp(value, SLEEP_MIN_SEC, SLEEP_MAX_SEC);
}

/** The pipeline's time-out of one call of a canonical tool name. */
export function toolTimeoutMs(canonicalName: string, input: Record<string, unknown>, commandTimeoutSec: number): number {
  if (canonicalName === 'run_command') return commandTimeouts(input.timeout, commandTimeoutSec).pipelineMs;
  if (canonicalName === 'Sleep') return sleepSeconds(input.seconds) * 1000 + SLEEP_MARGIN_MS;
  return FIXED_TIMEOUT_MS[canonicalName] ?? DEFAULT_TOOL_TIMEOUT_MS;
}
