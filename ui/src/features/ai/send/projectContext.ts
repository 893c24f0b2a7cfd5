// The project instructions of a remote session: the first of the known instruction files in the
// login folder, fetched once per session for the life of the page.
import { runOnSession } from '../sessionExec';

const FILES = ['AGENTS.md', 'CLAUDE.md', '.vantrel/instructions.md'];
const FETCH_TIMEOUT_MS = 5000;
const FRAME = /^FILE:(.+)\n([\s\S]*?)\nENDFILE$/m;

export const PROJECT_CONTEXT_COMMAND = `for f in ${FILES.join(' ')}; do if [ -f "$f" ]; then echo "FILE:$f"; cat "$f"; echo; echo ENDFILE; break; fi; done`;

/** A session's result: the instructions, null when it has none, or a failed fetch (never retried). */
type CacheEntry = { text: string | null } | 'failed';
const cache = new Map<string, CacheEntry>();

export async function loadRemoteProjectContext(sessionId: string | null | undefined, isNewConversation: boolean): Promise<string | null> {
  if (!sessionId) return null;
  const cached = cache.get(sessionId);
  if (cached) return cached === 'failed' ? null : cached.text;
  if (!isNewConversation) return null;
  try {
    const reply = await runOnSession(sessionId, PROJECT_CONTEXT_COMMAND, { silent: true, timeoutMs: FETCH_TIMEOUT_MS });
    if ('error' in reply) throw new Error(reply.error);
    const frame = FRAME.exec(reply.output);
    const text = frame ? `**${frame[1].trim()}**:\n${frame[2].trim()}` : null;
    cache.set(sessionId, { text });
    return text;
  } catch {
    cache.set(sessionId, 'failed');
    return null;
  }
}

/** Forgets the session's instructions, so that the next new conversation reads them again. */
export function clearProjectContextCache(sessionId: string): void {
  cache.delete(sessionId);
}
