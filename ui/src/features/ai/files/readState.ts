// What the agent has read of each remote file, keyed by session and path: writes and edits need a
// full read of the file as it still is.

export interface RemoteReadState {
  /** The file's modification time when it was read, else the clock. */
  timestamp: number;
  /** The read used an offset or limit, or was cut. */
  isPartialView: boolean;
  offset?: number;
  limit?: number;
}

const states = new Map<string, RemoteReadState>();
const keyOf = (sessionId: string, path: string) => `${sessionId}:${path}`;

export function recordRemoteRead(sessionId: string, path: string, state: RemoteReadState): void {
  states.set(keyOf(sessionId, path), state);
}

export function remoteReadState(sessionId: string, path: string): RemoteReadState | undefined {
  return states.get(keyOf(sessionId, path));
}

/** Forgets the reads of one session, or of all. */
export function clearRemoteReadState(sessionId?: string): void {
  if (sessionId === undefined) {
    states.clear();
    return;
  }
  for (const key of [...states.keys()]) if (key.startsWith(`${sessionId}:`)) states.delete(key);
}

/** Why the file may not be changed now; null when its last read was whole and it has not changed since. */
export function staleReadReason(state: RemoteReadState | undefined, mtimeMs: number | null, action: 'write' | 'edit'): string | null {
  const verb = action === 'write' ? 'writing to it' : 'editing it';
  if (!state || state.isPartialView) return `Error: File has not been read yet. Read it first before ${verb}.`;
  if (mtimeMs !== null && mtimeMs > state.timestamp) {
    return `Error: File has been modified since read, either by the user or by a linter. Read it again before attempting to ${action === 'write' ? 'write' : 'edit'} it.`;
  }
  return null;
}
