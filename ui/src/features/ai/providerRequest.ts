import { readAgentSettings } from './agentSettings';
import { providerTransport, type ProviderRequestInit, type ProviderResponse } from '../../lib/providerTransport';

/** `foreground`: the user waits for the answer; `background`: side calls that retry little and wait quietly. */
export type QuerySource = 'foreground' | 'background';

export type RateLimitListener = () => void;

export const OVERLOADED_FAILURE = 'PROVIDER_OVERLOADED: repeated 529 responses — provider is overloaded';
export const MAX_RETRIES_FAILURE = 'Max retries exceeded';

// Failures that no retry can mend: the caller hears of them at once.
export const FINAL_FAILURE_PREFIXES = ['PROVIDER_OVERLOADED:', 'CONTEXT_OVERFLOW:', '401:', 'PERMISSION_DENIED:'] as const;
export const NETWORK_FAILURE_WORDS = ['Failed to fetch', 'Load failed', 'Network request failed', 'NetworkError', 'fetch failed'] as const;

const RETRYABLE_STATUSES = new Set([408, 409, 429, 500, 502, 503, 504, 529]);
const NORMAL_WAIT_CAP_MS = 32000;
const UNATTENDED_WAIT_CAP_MS = 600000;
const UNATTENDED_MIN_RETRIES = 60;
const BACKGROUND_RETRIES = 2;
const OVERLOADS_IN_A_ROW = 3;
const WAIT_SLICE_MS = 5000;
const CONTEXT_OVERFLOW_PATTERN = /prompt is too long|input length.*exceed.*context limit/is;

/** The failure of a status answer, whose retry was decided when it came. */
class ProviderStatusError extends Error {}

export function isAbortError(error: unknown): boolean {
  return error instanceof Error && error.name === 'AbortError';
}

export function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function isNetworkFailure(message: string): boolean {
  return NETWORK_FAILURE_WORDS.some((word) => message.includes(word));
}

function abortError(signal: AbortSignal): unknown {
  return signal.reason instanceof Error ? signal.reason : new DOMException('The operation was aborted.', 'AbortError');
}

/** A timer that an abort ends at once, rejecting with the abort. */
export function sleep(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(abortError(signal));
      return;
    }
    const onAbort = () => {
      clearTimeout(timer);
      reject(abortError(signal!));
    };
    const timer = setTimeout(() => {
      signal?.removeEventListener('abort', onAbort);
      resolve();
    }, ms);
    signal?.addEventListener('abort', onAbort, { once: true });
  });
}

// Long foreground waits go in slices so the panel can keep saying that the assistant waits.
async function waitForeground(ms: number, onRateLimit: RateLimitListener | undefined, signal?: AbortSignal): Promise<void> {
  let left = ms;
  while (left > WAIT_SLICE_MS) {
    await sleep(WAIT_SLICE_MS, signal);
    left -= WAIT_SLICE_MS;
    onRateLimit?.();
  }
  await sleep(left, signal);
}

/** The foreground wait before retry `attempt`: a whole-seconds `retry-after` when given, else a growing wait with jitter. */
export function retryDelay(attempt: number, retryAfter?: string | null): number {
  if (retryAfter != null && /^\d+$/.test(retryAfter.trim())) return Math.min(Number(retryAfter.trim()) * 1000, NORMAL_WAIT_CAP_MS);
  const base = Math.min(500 * 2 ** attempt, NORMAL_WAIT_CAP_MS);
  return Math.floor(base + Math.random() * 0.25 * base);
}

function unattendedDelay(attempt: number, retryAfter: string | null): number {
  const computed = Math.min(500 * 2 ** Math.min(attempt, 10), UNATTENDED_WAIT_CAP_MS);
  if (retryAfter === null) return computed;
  const seconds = Number(retryAfter.trim());
  return Math.min(Number.isFinite(seconds) && retryAfter.trim() !== '' ? seconds * 1000 : computed, UNATTENDED_WAIT_CAP_MS);
}

function readUnattendedMode(): boolean {
  try {
    return readAgentSettings().agentRuntime.unattendedMode;
  } catch {
    return false;
  }
}

function statusFailure(status: number, body: string): string {
  if (status === 400 && CONTEXT_OVERFLOW_PATTERN.test(body)) return `CONTEXT_OVERFLOW: ${body}`;
  if (status === 401) return `401: ${body}`;
  if (status === 403) return `PERMISSION_DENIED: ${body}`;
  return `${status}: ${body}`;
}

function isRetryable(response: ProviderResponse): boolean {
  const shouldRetry = response.headers.get('x-should-retry');
  return shouldRetry === 'true' || (shouldRetry !== 'false' && RETRYABLE_STATUSES.has(response.status));
}

/**
 * Sends a request until a 2xx answer comes, retrying overloads, rate limits and network failures
 * with waits that depend on who waits (`querySource`) and on the unattended mode. Rejects with a
 * text whose prefix tells the failure (see FINAL_FAILURE_PREFIXES), or with the abort.
 */
export async function fetchWithRetry(
  url: string,
  init: ProviderRequestInit,
  maxRetries = 10,
  onRateLimit?: RateLimitListener,
  querySource: QuerySource = 'foreground',
): Promise<ProviderResponse> {
  const background = querySource === 'background';
  const unattended = !background && readUnattendedMode();
  const retries = background ? BACKGROUND_RETRIES : unattended ? Math.max(maxRetries, UNATTENDED_MIN_RETRIES) : maxRetries;
  const { signal } = init;
  const waitMs = (ms: number) => (background ? sleep(ms, signal) : waitForeground(ms, onRateLimit, signal));
  let overloadsInARow = 0;

  for (let attempt = 0; attempt <= retries; attempt++) {
    try {
      const response = await providerTransport()(url, init);
      if (response.ok) return response;
      if (response.status === 529) {
        overloadsInARow++;
        if (background || (!unattended && overloadsInARow >= OVERLOADS_IN_A_ROW)) {
          await response.body?.cancel().catch(() => {});
          throw new ProviderStatusError(OVERLOADED_FAILURE);
        }
      } else {
        overloadsInARow = 0;
      }
      if (isRetryable(response) && attempt < retries) {
        if (response.status === 429 || response.status === 529) onRateLimit?.();
        const retryAfter = response.headers.get('retry-after');
        await response.body?.cancel().catch(() => {});
        if (background) await waitMs(Math.min(500 * 2 ** attempt, NORMAL_WAIT_CAP_MS));
        else await waitMs(unattended ? unattendedDelay(attempt, retryAfter) : retryDelay(attempt, retryAfter));
        continue;
      }
      throw new ProviderStatusError(statusFailure(response.status, await response.text()));
    } catch (error) {
      // A status answer had its retry decided above; its text is not read again for network words.
      if (error instanceof ProviderStatusError || isAbortError(error) || signal?.aborted) throw error;
      const message = errorMessage(error);
      if (FINAL_FAILURE_PREFIXES.some((prefix) => message.startsWith(prefix))) throw error;
      const transient = isNetworkFailure(message) || message.includes('429') || message.includes('503');
      if (!transient || attempt >= retries) throw error;
      if (!background) onRateLimit?.();
      const cap = unattended ? UNATTENDED_WAIT_CAP_MS : NORMAL_WAIT_CAP_MS;
      await waitMs(Math.min(500 * 2 ** Math.min(attempt, 10) * (1 + Math.random() * 0.25), cap));
    }
  }
  throw new Error(MAX_RETRIES_FAILURE);
}

/** A JSON call: `fetchWithRetry` with its retries (two for a background call) and no rate-limit listener. */
export async function fetchJson(url: string, init: ProviderRequestInit, querySource: QuerySource = 'foreground'): Promise<unknown> {
  const response = await fetchWithRetry(url, init, 10, undefined, querySource);
  return JSON.parse(await response.text()) as unknown;
}

/** The request of a chat completion: POST, the bearer key and a JSON body. */
export function chatRequestInit(apiKey: string, body: unknown, signal?: AbortSignal, extraHeaders: Record<string, string> = {}): ProviderRequestInit {
  return {
    method: 'POST',
    headers: { ...extraHeaders, Authorization: `Bearer ${apiKey}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
    signal,
  };
}
