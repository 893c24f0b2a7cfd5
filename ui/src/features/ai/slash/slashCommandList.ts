// The composer's commands in menu order; `/help`, the menu and `/usage` all read this list.
export interface AgentRuntimeSlashCommand {
  cmd: string;
  description: string;
  supported: boolean;
}

const listed: ReadonlyArray<[string, string]> = [
  ['/add-dir', 'Add the current remote directory as AI context'],
  ['/agents', 'Show agent runtime configuration'],
  ['/branch', 'Show git branch context'],
  ['/clear', 'Start a new conversation'],
  ['/commit', 'Commit staged changes on the remote host'],
  ['/compact', 'Clear conversation history but keep a summary in context. Usage: /compact [instructions for summarization]'],
  ['/config', 'Open settings'],
  ['/context', 'Show active context sources'],
  ['/copy', 'Copy the last assistant response to clipboard'],
  ['/cost', 'Show token and API cost summary'],
  ['/diff', 'Show git diff of uncommitted changes'],
  ['/doctor', 'Show runtime and environment diagnostics'],
  ['/export', 'Export conversation to plain text'],
  ['/files', 'List files currently in AI context'],
  ['/help', 'Show available slash commands'],
  ['/hooks', 'Show runtime hook settings'],
  ['/ide', 'Show editor and IDE integration status'],
  ['/init', 'Create AGENTS.md in the current remote project'],
  ['/mcp', 'Show MCP server status'],
  ['/memory', 'Show session memory notes'],
  ['/model', 'Open model picker'],
  ['/output-style', 'Set or show the output style (default/concise/explanatory)'],
  ['/permissions', 'Show permission mode and approval rules'],
  ['/plan', 'Switch to plan mode'],
  ['/rename', 'Rename the current conversation'],
  ['/resume', 'Resume the last conversation'],
  ['/review', 'Review current git changes'],
  ['/security', 'Show last 20 permission denies with timestamp, tool name and path. Use /security export to copy to clipboard.'],
  ['/rewind', 'Rewind conversation to a previous checkpoint'],
  ['/skills', 'Show configured agent skills'],
  ['/stats', 'Show detailed token usage and session statistics'],
  ['/status', 'Show current model, mode, and session info'],
  ['/tasks', 'Show local runtime tasks'],
  ['/theme', 'Show theme and open settings'],
  ['/usage', 'Show compatibility feature summary'],
];

export const AGENT_RUNTIME_SLASH_COMMANDS: readonly AgentRuntimeSlashCommand[] = listed.map(([cmd, description]) => ({ cmd, description, supported: true }));
