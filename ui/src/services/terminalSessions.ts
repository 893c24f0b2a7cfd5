import { plainOutputText, safeCutIndex } from '../lib/escapeSequences';
import type { Unsubscribe } from '../types/api';
import { logError } from '../lib/log';

// What the page knows of each shell session; it outlives every terminal panel of the session.

export const SESSION_REPLAY_LIMIT = 200000;

export interface PtyDims {
  cols: number;
  rows: number;
}

/** Takes a chunk of a session's output; a returned promise holds the shell's channel back until it settles. */
export type SessionOutputListener = (chunk: string) => void | Promise<void>;
export type ScreenReader = (withScrollback?: boolean) => string;
export type LocalWriter = (text: string) => void;

interface SessionRecord {
  // The kept output in pieces, cut back to its tail only past twice the limit or when read:
  // cutting at every chunk copied the whole tail each time, which in a flood cost more than
  // the terminal's own parse.
  replay: string[];
  replayLength: number;
  // Replaced, never changed in place: a delivery under way keeps the list it started with.
  listeners: readonly SessionOutputListener[];
  bridge: Unsubscribe | null;
  live: boolean;
  screenReader: ScreenReader | null;
  localWriter: LocalWriter | null;
  ptyDims: PtyDims | null;
  agentCwd: string | null;
}

const sessions = new Map<string, SessionRecord>();

function session(sessionId: string): SessionRecord {
  let record = sessions.get(sessionId);
  if (!record) {
    record = { replay: [], replayLength: 0, listeners: [], bridge: null, live: false, screenReader: null, localWriter: null, ptyDims: null, agentCwd: null };
    sessions.set(sessionId, record);
  }
  return record;
}

function reportFailure(error: unknown): void {
  logError('terminal', 'a session output listener failed:', error);
}

// One listener on its own: one that throws or rejects neither keeps the chunk from the others
// nor holds the channel for ever.
function deliverTo(listener: SessionOutputListener, chunk: string): Promise<void> | undefined {
  try {
    const result = listener(chunk);
    return result instanceof Promise ? result.catch(reportFailure) : undefined;
  } catch (error) {
    reportFailure(error);
    return undefined;
  }
}

function deliver(record: SessionRecord, chunk: string): Promise<void> | undefined {
  let held: Promise<void>[] | null = null;
  for (const listener of record.listeners) {
    const promise = deliverTo(listener, chunk);
    if (promise) (held ??= []).push(promise);
  }
  if (!held) return undefined;
  return held.length === 1 ? held[0] : Promise.all(held).then(() => undefined);
}

// The kept tail never starts inside an escape sequence or a surrogate pair.
function keptReplay(record: SessionRecord): string {
  if (record.replay.length > 1 || record.replayLength > SESSION_REPLAY_LIMIT) {
    const text = record.replay.join('');
    const kept = text.slice(safeCutIndex(text, SESSION_REPLAY_LIMIT));
    record.replay = kept ? [kept] : [];
    record.replayLength = kept.length;
  }
  return record.replay[0] ?? '';
}

/** Appends output to what is kept of the session's last SESSION_REPLAY_LIMIT characters. */
export function appendReplayBuffer(sessionId: string, chunk: string): void {
  const record = session(sessionId);
  record.replay.push(chunk);
  record.replayLength += chunk.length;
  if (record.replayLength > 2 * SESSION_REPLAY_LIMIT) keptReplay(record);
}

/** The session's kept output and local transcript, or null when it has none. */
export function sessionReplay(sessionId: string): string | null {
  const record = sessions.get(sessionId);
  return (record && keptReplay(record)) || null;
}

/**
 * Keeps one subscriber on the shell's output for as long as the shell is open, so that output
 * reaches the replay buffer while nobody listens (a pane being moved). Every listener gets each
 * chunk, and the channel waits for the slowest of them.
 */
export function followShellOutput(sessionId: string): void {
  const record = session(sessionId);
  if (record.bridge) return;
  record.bridge = window.api.ssh.onData(sessionId, (chunk) => {
    if (!chunk) return;
    appendReplayBuffer(sessionId, chunk);
    return deliver(record, chunk);
  });
}

export function stopFollowingShellOutput(sessionId: string): void {
  const record = sessions.get(sessionId);
  record?.bridge?.();
  if (record) record.bridge = null;
}

/**
 * Gives `listener` the session's output from now on; with `replay`, the kept output comes first,
 * so that a late listener misses nothing and sees nothing twice. The returned function detaches it.
 */
export function onSessionOutput(sessionId: string, listener: SessionOutputListener, options: { replay?: boolean } = {}): Unsubscribe {
  const record = session(sessionId);
  const replay = options.replay ? keptReplay(record) : '';
  if (replay) void deliverTo(listener, replay);
  record.listeners = [...record.listeners, listener];
  return () => {
    record.listeners = record.listeners.filter((other) => other !== listener);
  };
}

/** Whether the session's shell is open (an earlier panel may have started it). */
export function isShellLive(sessionId: string): boolean {
  return sessions.get(sessionId)?.live ?? false;
}

export function setShellLive(sessionId: string, live: boolean): void {
  session(sessionId).live = live;
}

// Readers and writers belong to the panel showing the session; only the one registered removes itself.
function registerSlot<K extends 'screenReader' | 'localWriter'>(sessionId: string, slot: K, value: NonNullable<SessionRecord[K]>): Unsubscribe {
  const record = session(sessionId);
  record[slot] = value;
  return () => {
    if (record[slot] === value) record[slot] = null;
  };
}

export function registerScreenReader(sessionId: string, reader: ScreenReader): Unsubscribe {
  return registerSlot(sessionId, 'screenReader', reader);
}

/** The text on the session's screen (with some scrollback when asked), or null when no panel shows it. */
export function readSessionScreen(sessionId: string, withScrollback?: boolean): string | null {
  const reader = sessions.get(sessionId)?.screenReader;
  return reader ? reader(withScrollback) : null;
}

export function registerLocalWriter(sessionId: string, writer: LocalWriter): Unsubscribe {
  return registerSlot(sessionId, 'localWriter', writer);
}

/** Shows text in the session's terminal without sending it to the shell; dropped when no panel shows it. */
export function writeLocalTerminalTranscript(sessionId: string, text: string): void {
  sessions.get(sessionId)?.localWriter?.(text);
}

export function setSessionPtyDims(sessionId: string, cols: number, rows: number): void {
  session(sessionId).ptyDims = { cols, rows };
}

export function sessionPtyDims(sessionId: string): PtyDims | null {
  return sessions.get(sessionId)?.ptyDims ?? null;
}

const PROMPT = /[^@\s]+@[^:\s]+:([^\s#$%>]+)[#$%>]/;

/** The working directory shown by the last prompt in the session's output, when absolute. */
export function getSessionCwd(sessionId: string): string | null {
  const buffer = sessionReplay(sessionId);
  if (buffer === null) return null;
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
  session(sessionId).agentCwd = path;
}

export function getAgentSessionCwd(sessionId: string): string | null {
  return sessions.get(sessionId)?.agentCwd ?? null;
}
