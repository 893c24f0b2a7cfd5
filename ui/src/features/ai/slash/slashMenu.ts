// The composer's completion menu for commands, as rules the composer calls on each key.
import { AGENT_RUNTIME_SLASH_COMMANDS, type AgentRuntimeSlashCommand } from './slashCommandList';

export type SlashHandler = (argument: string) => void | Promise<void>;
export type SlashCommandTable = ReadonlyMap<string, SlashHandler>;

/** The listed commands the typed text leads to; none (the menu is closed) once a blank is typed. */
export function slashMenuEntries(input: string, commands: readonly AgentRuntimeSlashCommand[] = AGENT_RUNTIME_SLASH_COMMANDS): AgentRuntimeSlashCommand[] {
  const typed = input.replace(/^\s+/, '');
  if (!typed.startsWith('/') || /\s/.test(typed)) return [];
  const lower = typed.toLowerCase();
  return commands.filter((command) => command.cmd.startsWith(lower));
}

export type SlashMenuKey = 'ArrowDown' | 'ArrowUp' | 'Tab' | 'Enter' | 'Escape';

/**
 * What a key does while the menu is open: move the highlight (clamped at the ends), put the highlighted
 * command into the input, clear the input, or pass on (Enter on an input that already is the command runs it).
 */
export type SlashMenuAction = { kind: 'highlight'; index: number } | { kind: 'fill'; text: string } | { kind: 'clear' } | { kind: 'pass' };

export function slashMenuKey(key: SlashMenuKey, input: string, entries: readonly AgentRuntimeSlashCommand[], highlighted: number): SlashMenuAction {
  if (entries.length === 0) return { kind: 'pass' };
  const index = Math.min(Math.max(highlighted, 0), entries.length - 1);
  const command = entries[index].cmd;
  switch (key) {
    case 'ArrowDown':
      return { kind: 'highlight', index: Math.min(index + 1, entries.length - 1) };
    case 'ArrowUp':
      return { kind: 'highlight', index: Math.max(index - 1, 0) };
    case 'Tab':
      return { kind: 'fill', text: command };
    case 'Enter':
      return input === command ? { kind: 'pass' } : { kind: 'fill', text: command };
    case 'Escape':
      return { kind: 'clear' };
  }
}

export interface SlashInvocation {
  handler: SlashHandler;
  argument: string;
}

/** The command an entered text runs: its first word, lower-cased, names one of the table; the rest, trimmed, is its argument. */
export function slashInvocation(input: string, table: SlashCommandTable): SlashInvocation | null {
  const text = input.trim();
  if (!text.startsWith('/')) return null;
  const [word] = text.split(/\s/, 1);
  const handler = table.get(word.toLowerCase());
  return handler ? { handler, argument: text.slice(word.length).trim() } : null;
}
