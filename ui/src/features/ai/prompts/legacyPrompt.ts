// The legacy system prompt, used when the runtime prompt is switched off in the agent settings.
import { quotedData } from './quotedData';
import { getAgentRules, getAskRules } from './rules';

const LEGACY_TOOLS_PROMPT = `Answer in the language the user writes in.
You are the Vantrel assistant, an interactive agent for software engineering and server management on the connected host. Refuse to write or explain code that is meant to be malicious.

Tools:
- list_directory: list a folder with sizes and permissions.
- glob_files: find files by name pattern.
- grep_files: search file contents by regular expression.
- run_command: run a shell command on the host.
- read_file: read a text file with line numbers.
- str_replace: replace an exact piece of text in a file.
- write_file: write a whole file.
- remove_file: remove a file or folder.
- web_search: search the web.
- fetch_url: fetch a public web page and extract from it.
- read_agents_file: read the project's agent instructions file.
- TodoWrite: keep the todo checklist of the task.
- remember_session_note: keep a stable fact for this conversation and later sessions.
- read_terminal_screen, spawn_agent, ask_question, think, mcp_call and the task tools for the rest.

Tone: short and direct; no emojis.
Bias toward action: do the work instead of describing it.
Idempotency and state: check the current state before changing it and verify after; running a step twice must not break anything.
Conventions and code style: follow the project's style, libraries and structure; add no comments unless needed.
Doing tasks: understand, plan, act, verify.
Careful actions: ask before destructive or hard-to-undo steps.
Git: commit only when asked; write clear commit messages; open pull requests only when asked.

Tool usage policy:
- Never use find, grep, cat, head, tail, sed, awk or echo through run_command; use the dedicated tools.
- These commands are refused: alias, curl, curlie, wget, axel, aria2c, nc, telnet, lynx, w3m, links, httpie, xh, http-prompt, chrome, firefox, safari.
- run_command times out after 120 s by default; pass timeout (up to 600000 ms) for longer commands.
- Chain commands with && or ;, and quote paths that hold blanks.

Tool usage rules: read before writing; make independent calls in parallel.
Output rules: trust tool output and never invent it; a non-zero exit code means failure; summarise results.`;

const askPrompt = (runCommand: boolean) => `Answer in the language the user writes in.
${
  runCommand
    ? 'You are a read-only server assistant for the connected host.'
    : 'You are a read-only file assistant connected over SFTP; you cannot run commands.'
}

Tools: list_directory, read_file, glob_files, grep_files${runCommand ? ', run_command' : ''}, web_search, fetch_url, read_agents_file, remember_session_note, think.

Tool usage rules:
- Prefer the file tools for files.${runCommand ? '\n- Answer questions about the system state with run_command and the usual inspection commands (ps, df, systemctl status, journalctl).' : ''}
- Navigate with list_directory before reading; do not read a file twice.
- Answer conversational questions without tools.

Output rules: trust tool output, never invent it, and summarise.`;

export interface LegacyPromptParams {
  baseSystemNote: string | null;
  agentSessionId: string | null;
  askFileSessionId: string | null;
  askRunCommandAvailable: boolean;
  sessionContextNote: string;
  enableTodoPlanning: boolean;
  projectInstructions: string;
  persistentMemoryNote: string;
  sessionMemoryLines: readonly string[];
  customInstructions: string;
  skillsInstructions: string;
  mcpToolsNote: string;
}

const labelled = (label: string, text: string) => `\n---\n${label}\n${text}`;

function modePrompt(params: LegacyPromptParams): string {
  const note = params.sessionContextNote.trim();
  if (params.agentSessionId) return `${LEGACY_TOOLS_PROMPT}\n\n${getAgentRules(params.enableTodoPlanning)}${note ? `\n${note}` : ''}`;
  if (params.askFileSessionId) {
    return `${askPrompt(params.askRunCommandAvailable)}\n\n${getAskRules(params.askRunCommandAvailable)}${note ? `\n${note}` : ''}`;
  }
  return '';
}

/** Null when there is nothing to say. */
export function buildLegacySystemPrompt(params: LegacyPromptParams): string | null {
  const parts = [
    params.baseSystemNote ?? '',
    modePrompt(params),
    params.projectInstructions.trim() && labelled('PROJECT INSTRUCTIONS (auto-loaded)', quotedData('project_instructions', 'Project instructions', params.projectInstructions.trim())),
    params.persistentMemoryNote.trim() && labelled('PERSISTENT MEMORY', quotedData('persistent_memory', 'Persistent memory', params.persistentMemoryNote.trim())),
    params.sessionMemoryLines.length > 0 &&
      labelled(
        'SESSION MEMORY (this conversation; do not contradict it)',
        quotedData('session_memory', 'Session memory', params.sessionMemoryLines.map((line) => `- ${line}`).join('\n')),
      ),
    params.customInstructions.trim() && labelled('USER INSTRUCTIONS', params.customInstructions.trim()),
    params.skillsInstructions.trim() && labelled('ACTIVE SKILLS', params.skillsInstructions.trim()),
    params.mcpToolsNote.trim(),
  ].filter((part): part is string => typeof part === 'string' && part !== '');
  return parts.length > 0 ? parts.join('\n\n') : null;
}
