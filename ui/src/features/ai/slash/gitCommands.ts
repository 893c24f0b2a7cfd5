// The commands that run git in a terminal's session. Each runs in a fresh shell, which starts in the
// login folder; it first changes to the folder the terminal is in, so a commit lands where the user is.
import { shellQuoteSingle } from '../../../lib/shellWords';
import type { ExecResult } from '../../../types/api';
import { isSafeCwd } from '../commandWrapping';
import type { PaneView } from '../toolTargets';
import { replyWith, type SlashCommandContext, type SlashServices } from './slashContext';
import type { SlashHandler } from './slashMenu';

export interface GitSession {
  sessionId: string;
  /** The folder the terminal is in, when it may be inlined into a command. */
  folder: string | null;
}

const terminalSession = (view: PaneView, paneId: string | null | undefined): GitSession | null => {
  const pane = paneId ? view.panes[paneId] : undefined;
  if (!pane || pane.kind !== 'terminal' || pane.status !== 'connected' || !pane.sessionId) return null;
  return { sessionId: pane.sessionId, folder: isSafeCwd(pane.workspacePath) ? (pane.workspacePath as string) : null };
};

/** The focused pane when it is a connected terminal, else the first connected terminal. */
export function gitSession(view: PaneView): GitSession | null {
  return terminalSession(view, view.focusedPaneId) ?? Object.keys(view.panes).map((id) => terminalSession(view, id)).find((session) => session !== null) ?? null;
}

export const focusedGitSession = (view: PaneView): GitSession | null => terminalSession(view, view.focusedPaneId);

/**
 * The command run from the terminal's folder when it has one, else from the session's start folder;
 * grouped, so that no part of it runs elsewhere when the folder is gone.
 */
export function inTerminalFolder(session: GitSession, command: string): string {
  return session.folder ? `cd -- ${shellQuoteSingle(session.folder)} && { ${command}; }` : command;
}

/** A command that fails to run counts as one with no output. */
async function run(services: SlashServices, session: GitSession, command: string): Promise<{ stdout: string; stderr: string }> {
  let reply: ExecResult;
  try {
    reply = await services.exec(session.sessionId, inTerminalFolder(session, command));
  } catch {
    return { stdout: '', stderr: '' };
  }
  return reply.error !== undefined ? { stdout: '', stderr: '' } : { stdout: reply.stdout ?? '', stderr: reply.stderr ?? '' };
}

export const fenced = (text: string, language = '') => `\`\`\`${language}\n${text}\n\`\`\``;

const AGENTS_TEMPLATE = [
  '# Project Instructions',
  '',
  '## Overview',
  'Describe this project briefly.',
  '',
  '## Stack',
  'List the main technologies used.',
  '',
  '## Conventions',
  '- Code style and formatting rules',
  '- File organization',
  '',
  '## Important Notes',
  '- Anything the AI agent should know before working on this project',
  '',
].join('\n');

const utf8Base64 = (text: string) => btoa(Array.from(new TextEncoder().encode(text), (byte) => String.fromCharCode(byte)).join(''));

export function gitCommands(context: SlashCommandContext, services: SlashServices): Record<string, SlashHandler> {
  const reply = (text: string) => replyWith(context, text);
  const needing = (pick: (view: PaneView) => GitSession | null, missing: string, body: (session: GitSession, argument: string) => Promise<void>): SlashHandler =>
    async (argument) => {
      const session = pick(context.paneView());
      if (!session) return reply(missing);
      await body(session, argument);
    };

  return {
    '/branch': needing(focusedGitSession, '`/branch` requires an active SSH terminal.', async (session) => {
      const { stdout } = await run(services, session, 'git branch --show-current 2>/dev/null || git rev-parse --abbrev-ref HEAD 2>/dev/null');
      reply(`Current branch: ${stdout.trim() || 'unknown'}`);
    }),

    '/commit': needing(gitSession, '`/commit` requires an active SSH terminal.', async (session) => {
      const probe = await run(services, session, 'pwd; git rev-parse --show-toplevel 2>/dev/null');
      const [folder = session.folder ?? '', root = ''] = probe.stdout.split('\n').map((line) => line.trim());
      const message = (await services.prompt('Commit message:', '', { title: `Folder: ${folder || 'unknown'} · Repository: ${root || 'none'}` }))?.trim();
      if (!message) return;
      const { stdout, stderr } = await run(services, session, `git add -A && git commit -m ${shellQuoteSingle(message)} 2>&1`);
      const output = [stdout, stderr].filter((part) => part).join('\n').trim();
      reply(output ? fenced(output) : 'No output.');
    }),

    '/diff': needing(gitSession, '`/diff` requires an active SSH terminal.', async (session) => {
      const { stdout, stderr } = await run(services, session, 'git diff --stat HEAD 2>/dev/null | head -50');
      const output = stdout.trim() || stderr.trim();
      reply(output ? fenced(output) : 'No diff output.');
    }),

    '/init': needing(gitSession, '`/init` requires an active SSH session. Connect to a server first.', async (session) => {
      const exists = await run(services, session, 'test -f AGENTS.md && echo EXISTS || echo MISSING');
      if (exists.stdout.trim() === 'EXISTS') return reply('An `AGENTS.md` already exists in the current directory. Edit it directly or delete it first.');
      const written = await run(services, session, `printf '%s' '${utf8Base64(AGENTS_TEMPLATE)}' | base64 -d > AGENTS.md && echo OK`);
      reply(
        written.stdout.trim() === 'OK'
          ? '`AGENTS.md` created in the current directory. Open it in the editor and fill in project-specific instructions.'
          : 'Failed to create `AGENTS.md`. Check your permissions.',
      );
    }),

    '/review': needing(gitSession, '`/review` requires an active SSH session. Connect to a server first, then run `/review` again.', async (session) => {
      reply('_Gathering git context…_');
      const [log, diff, status] = (
        await Promise.all([
          run(services, session, 'git log --oneline -10 2>/dev/null'),
          run(services, session, 'git diff HEAD 2>/dev/null | head -400'),
          run(services, session, 'git status --short 2>/dev/null'),
        ])
      ).map((result) => result.stdout.trim());
      context.setDisplayMsgs((messages) => messages.slice(0, -1));
      if (!log && !status) return reply('No git repository found. Make sure the server directory is a git repo (`git init` / `git clone`).');
      context.sendAutomatically(reviewPrompt(log, diff, status));
    }),
  };
}

export function reviewPrompt(log: string, diff: string, status: string): string {
  return [
    'Please review the following git changes:\n',
    ...(log ? [`## Recent commits\n${log}`] : []),
    ...(status ? [`## Changed files\n${status}`] : []),
    diff ? `## Diff\n${fenced(diff, 'diff')}` : '## Diff\n(no uncommitted changes — reviewing commit history only)',
    '\nPlease: (1) summarize what these changes do, (2) identify any bugs, issues, or security concerns, (3) suggest specific improvements.',
  ].join('\n\n');
}
