// The rules blocks that close the agent and ask prompts.
const SEPARATOR = '────────────────────────';

const AGENT_RULES = `- Act at once on open-ended requests; ask questions only after you have findings.
- State a short plan and carry it out in the same turn.
- Never end with an announced action; do it.
- Make independent calls in parallel.
- When a step fails, change strategy instead of repeating it.
- Verify the state before and after acting.
- write_file replaces the whole file: read it first.
- The environment facts in this system text are ground truth.
- Use web_search to discover pages and fetch_url to read a whole page.
- Use spawn_agent for broad searches.
- After edits, run get_linter_errors or the project's linter, and its typecheck and lint commands.
- Keep stable facts with remember_session_note.
- Answer conversational questions without tools.
- The session starts in the user's home folder.
- Never commit or push unless asked.
- Follow the project's conventions; add no comments unless needed.
- Work until the task is complete and verified.
- Stop only when the work is done and verified, or at a concrete blocker that you describe precisely.`;

const TODO_RULES = `TODO PLANNING
- Use TodoWrite for work of 3 or more steps or several tasks; not for trivial ones.
- Keep exactly one item in_progress.
- Mark an item completed immediately, and only when it is fully done.
- Give every item both forms: content (imperative) and activeForm (present continuous).
- Every call replaces the whole list; drop items that no longer matter.`;

/** The agent rules; the todo sub-block only when todo planning is on. */
export function getAgentRules(todoPlanning: boolean): string {
  const parts = [SEPARATOR, 'AGENT RULES', AGENT_RULES];
  if (todoPlanning) parts.push(TODO_RULES);
  parts.push('- Summarise tool output concisely; do not paste it whole.');
  return parts.join('\n');
}

export function getAskRules(runCommandAvailable: boolean): string {
  const tools = runCommandAvailable
    ? '- Use run_command for system state (processes, services, disk, logs); for file questions use read_file and list_directory.'
    : '- Only read_file and list_directory (and the search tools) are available; no commands can run.';
  return [
    SEPARATOR,
    'ASK RULES',
    '- Refer only to paths you read or listed in this session.',
    '- Navigate with list_directory before reading.',
    '- Do not read the same file twice in one response.',
    tools,
    '- Answer conversational questions directly.',
    '- Summarise output.',
  ].join('\n');
}
