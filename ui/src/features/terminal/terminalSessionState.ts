import type { Unsubscribe } from '../../types/api';
import { plainOutputText, safeCutIndex } from './escapeSequences';

// Page-wide tables keyed by session id; they outlive every terminal panel of the session.

export const SESSION_REPLAY_LIMIT = 200000;

export interface PtyDims {
  cols: number;
  rows: number;
}

/** Writes shell output into the mounted view; a returned promise holds the next chunk back. */
export type ShellOutputView = (chunk: string) => void | Promise<void>;
export type ScreenReader = (withScrollback?: boolean) => string;

export const activeShellSessionIds = new Set<string>();
export const sessionReplayBuffer = new Map<string, string>();
export const sessionLocalWriters = new Map<string, (text: string) => void>();
export const sessionScreenReaders = new Map<string, ScreenReader>();
export const sessionPtyDims = new Map<string, PtyDims>();
const agentSessionCwds = new Map<string, string>();
const outputSubscriptions = new Map<string, Unsubscribe>();
const outputViews = new Map<string, ShellOutputView>();

export function setSessionPtyDims(sessionId: string, cols: number, rows: number): void {
  sessionPtyDims.set(sessionId, { cols, rows });
}

/** Appends output; the kept tail never starts inside an escape sequence or a surrogate pair. */
export function appendReplayBuffer(sessionId: string, chunk: string): void {
  const text = (sessionReplayBuffer.get(sessionId) ?? '') + chunk;
  sessionReplayBuffer.set(sessionId, text.slice(safeCutIndex(text, SESSION_REPLAY_LIMIT)));
}

export function writeLocalTerminalTranscript(sessionId: string, text: string): void {
  sessionLocalWriters.get(sessionId)?.(text);
}

/**
 * Keeps one subscriber on the shell's output for as long as the shell is open, so that output
 * reaches the replay buffer while no panel shows the session (a pane being moved).
 */
export function followShellOutput(sessionId: string): void {
  if (outputSubscriptions.has(sessionId)) return;
  const off = window.api.ssh.onData(sessionId, (chunk) => {
    if (!chunk) return;
    appendReplayBuffer(sessionId, chunk);
    return outputViews.get(sessionId)?.(chunk);
  });
  outputSubscriptions.set(sessionId, off);
}

export function stopFollowingShellOutput(sessionId: string): void {
  outputSubscriptions.get(sessionId)?.();
  outputSubscriptions.delete(sessionId);
}

/** Shows the session's output in a view from now on; the returned function detaches it. */
export function attachShellOutputView(sessionId: string, view: ShellOutputView): () => void {
  outputViews.set(sessionId, view);
  return () => {
    if (outputViews.get(sessionId) === view) outputViews.delete(sessionId);
  };
}

const PROMPT = /[^@\s]+@[^:\s]+:([^\s#$%>]+)[#$%>]/;

/** The working directory shown by the last prompt in the session's output, when absolute. */
export function getSessionCwd(sessionId: string): string | null {
  const buffer = sessionReplayBuffer.get(sessionId);
  if (buffer === undefined) return null;
  const lines = plainOutputText(buffer).split('\n');
  for (let i = lines.length - 1; i >= 0; i -= 1) {
    const match = PROMPT.exec(lines[i]);
    if (!match) continue;
    const path = match[1].trim();
    if (path === '~' || path.startsWith('~/') || path.startsWith('~\\')) return null;
    if (path.startsWith('/')) return path;
  }
  return null;
}

export function setAgentSessionCwd(sessionId: string, path: string): void {
  agentSessionCwds.set(sessionId, path);
}

export function getAgentSessionCwd(sessionId: string): string | null {
  return agentSessionCwds.get(sessionId) ?? null;
}

/** The value as one single-quoted shell word, whatever it holds. */
export function shellQuoteSingle(value: string): string {
  return `'${value.replace(/'/g, `'"'"'`)}'`;
}

/** True when the text holds a C0 or C1 control character or DEL, which must never be typed into a shell. */
export function hasControlCharacter(value: string): boolean {
  return /[\x00-\x1f\x7f-\x9f]/.test(value);
}
