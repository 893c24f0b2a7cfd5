// The system prompt's facts about the session the tools run on: where it stands, what it runs,
// the project's files and git state. Tree and git state are read once per session.
import { shellQuoteSingle } from '../../../lib/shellWords';
import { getSessionCwd } from '../../../services/terminalSessions';
import { runOnSession } from '../sessionExec';
import type { CommandSession } from '../toolCommand';
import type { ContextSource } from '../toolTargets';

const FACTS_COMMAND = `printf 'os:%s\\nshell:%s\\nuser:%s\\nhostname:%s\\nhome:%s\\n' "$(uname -s -r 2>/dev/null)" "\${SHELL:-unknown}" "$(whoami 2>/dev/null)" "$(hostname 2>/dev/null)" "\${HOME:-$(eval echo ~)}"`;
const FACT_LABELS: Record<string, string> = { os: 'OS', shell: 'Shell', user: 'Remote user', hostname: 'Hostname', home: 'Home directory' };
const GIT_PARTS = ['git rev-parse --is-inside-work-tree 2>/dev/null', 'git branch --show-current 2>/dev/null', 'git log --oneline -5 2>/dev/null', 'git status --short 2>/dev/null | head -20'];

const treeCache = new Map<string, string>();
const gitCache = new Map<string, string>();

async function silentOutput(sessionId: string, command: string, timeoutMs = 120000): Promise<string | null> {
  try {
    const reply = await runOnSession(sessionId, command, { silent: true, timeoutMs });
    return 'error' in reply ? null : reply.output;
  } catch {
    return null;
  }
}

async function hostFacts(sessionId: string): Promise<string[]> {
  const lines: string[] = [];
  for (const line of (await silentOutput(sessionId, FACTS_COMMAND))?.split('\n') ?? []) {
    const colon = line.indexOf(':');
    const label = FACT_LABELS[line.slice(0, colon)];
    const value = line.slice(colon + 1).trim();
    if (colon > 0 && label && value) lines.push(`${label}: ${value}`);
  }
  if (!lines.some((line) => line.startsWith('Hostname: '))) {
    try {
      const reply = await window.api.ssh.exec({ sessionId, command: 'hostname' });
      const name = reply.error === undefined ? (reply.stdout ?? '').trim() : '';
      if (name) lines.push(`Hostname: ${name}`);
    } catch {
      // The note goes without the host's name.
    }
  }
  return lines;
}

async function cached(cache: Map<string, string>, sessionId: string, read: () => Promise<string | null>): Promise<string | null> {
  const known = cache.get(sessionId);
  if (known !== undefined) return known;
  const value = await read();
  if (value) cache.set(sessionId, value);
  return value;
}

const inFolder = (dir: string | null, command: string) => (dir ? `cd -- ${shellQuoteSingle(dir)} && ${command}` : command);

async function projectTree(sessionId: string, dir: string | null): Promise<string | null> {
  const listing = await cached(treeCache, sessionId, () => silentOutput(sessionId, inFolder(dir, 'find . -maxdepth 3 -type f 2>/dev/null | head -n 200')));
  return listing ? `Project layout (max depth 3, first 200 files):\n${listing}` : null;
}

async function gitSnapshot(sessionId: string, dir: string | null): Promise<string | null> {
  return cached(gitCache, sessionId, async () => {
    const answer = await silentOutput(sessionId, inFolder(dir, GIT_PARTS.join(' && echo "---" && ')), 60000);
    if (!answer?.includes('true')) return null;
    const [, branch = '', log = '', status = ''] = answer.split('---').map((part) => part.trim());
    return [`Git branch: ${branch || '(detached)'}`, log && `Recent commits:\n${log}`, status && `Uncommitted changes:\n${status}`].filter(Boolean).join('\n');
  });
}

async function packageSummary(sessionId: string, dir: string): Promise<string | null> {
  const file = shellQuoteSingle(`${dir.replace(/\/+$/, '')}/package.json`);
  const text = await silentOutput(sessionId, `test -f ${file} && cat ${file} || true`);
  if (!text) return null;
  try {
    const pkg = JSON.parse(text) as { name?: unknown; dependencies?: object; devDependencies?: object; scripts?: object };
    const scripts = Object.keys(pkg.scripts ?? {});
    const list = scripts.length ? `${scripts.slice(0, 20).join(', ')}${scripts.length > 20 ? ' …' : ''}` : '—';
    const name = typeof pkg.name === 'string' && pkg.name ? pkg.name : 'unknown';
    return `Node project (package.json): name="${name}" · ${Object.keys(pkg.dependencies ?? {}).length} prod deps · ${Object.keys(pkg.devDependencies ?? {}).length} dev deps · scripts: ${list}`;
  } catch {
    return `package.json (unparsed excerpt):\n${text.slice(0, 1200)}`;
  }
}

/** The note on the agent target's session (else the ask command target's), or on the ask source alone. */
export async function buildSessionContextNote(agentTarget: CommandSession | null, askCommandTarget: CommandSession | null, askFileSource: ContextSource | null): Promise<string> {
  const session = agentTarget ?? askCommandTarget;
  if (!session) {
    if (!askFileSource) return '';
    const { hostLabel, workspacePath, editorPath } = askFileSource;
    return [`Context host: ${hostLabel}`, workspacePath && `Workspace path: ${workspacePath}`, editorPath && `Focused file: ${editorPath}`].filter(Boolean).join('\n');
  }
  const { sessionId } = session;
  const dir = session.cwdHint || getSessionCwd(sessionId);
  const lines: string[] = dir ? [`Current working directory: ${dir}`] : [];
  lines.push(...(await hostFacts(sessionId)));
  for (const part of [await projectTree(sessionId, dir), await gitSnapshot(sessionId, dir), dir ? await packageSummary(sessionId, dir) : null]) if (part) lines.push(part);
  return lines.join('\n');
}
