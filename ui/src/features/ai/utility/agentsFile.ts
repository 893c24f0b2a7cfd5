// read_agents_file: the project's instructions from the agent's host, else the ask source's, else the app's workspace.
import { shellQuoteSingle } from '../../../lib/shellWords';
import { runOnSession } from '../sessionExec';
import type { CommandSession } from '../toolCommand';
import type { ContextSource } from '../toolTargets';

export interface AgentsFileDeps {
  agentTarget?: CommandSession | null;
  askFileSource?: ContextSource | null;
  agentCwd: () => string | null;
  abortSignal?: AbortSignal;
}

const CANDIDATES = ['AGENTS.md', 'CLAUDE.md', '.vantrel/instructions.md'];
const NOT_FOUND = 'No AGENTS.md, CLAUDE.md, or .vantrel/instructions.md file found in the';

/** Prints the first candidate that is a file between FILE:<name> and ENDFILE. */
export function agentsFileScript(root: string | null): string {
  const tests = CANDIDATES.map((name) => `if [ -f ${shellQuoteSingle(name)} ]; then echo ${shellQuoteSingle(`FILE:${name}`)}; cat ${shellQuoteSingle(name)}; echo; echo ENDFILE; exit 0; fi`);
  return `${root ? `cd -- ${shellQuoteSingle(root)} && ` : ''}{ ${tests.join('; ')}; }`;
}

export function parseAgentsFile(output: string): { name: string; content: string } | null {
  const match = /^FILE:(.+)\n([\s\S]*)\nENDFILE\s*$/m.exec(output);
  return match ? { name: match[1], content: match[2].trim() } : null;
}

async function fromAskSource(sessionId: string, root: string): Promise<string | null> {
  for (const name of CANDIDATES) {
    const path = `${root.replace(/\/+$/, '')}/${name}`;
    try {
      const reply = await window.api.sftp.readFile(sessionId, path);
      if (typeof reply.content === 'string') return `Found ${path}:\n\n${reply.content}`;
    } catch {
      // The next candidate.
    }
  }
  return null;
}

export async function readAgentsFile(deps: AgentsFileDeps): Promise<string> {
  const root = deps.agentCwd() ?? deps.askFileSource?.workspacePath ?? null;
  if (deps.agentTarget) {
    const reply = await runOnSession(deps.agentTarget.sessionId, agentsFileScript(root), { silent: true, timeoutMs: 5000, signal: deps.abortSignal });
    if ('error' in reply) return `Error: ${reply.error}`;
    const found = parseAgentsFile(reply.reply.stdout ?? '');
    return found ? `Found ${found.name}:\n\n${found.content}` : `${NOT_FOUND} current remote project.`;
  }
  if (deps.askFileSource && root) return (await fromAskSource(deps.askFileSource.sessionId, root)) ?? `${NOT_FOUND} current remote project.`;
  const local: unknown = await window.api.util.readAgentsFile();
  if (typeof local === 'object' && local !== null && 'content' in local) {
    const { path, content } = local as { path?: unknown; content?: unknown };
    return `Found ${String(path)}:\n\n${String(content)}`;
  }
  return `${NOT_FOUND} local app workspace.`;
}
