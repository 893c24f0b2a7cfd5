import { describe, expect, it } from 'vitest';
import { buildSlashCommands } from './buildSlashCommands';
import { AGENT_RUNTIME_SLASH_COMMANDS } from './slashCommandList';
import { slashInvocation, slashMenuEntries, slashMenuKey, type SlashMenuKey } from './slashMenu';
import { panelRecord, testServices } from './slashTestContext';

const listed = (input: string) => slashMenuEntries(input).map((entry) => entry.cmd);

describe('the commands the menu lists', () => {
  it.each([
    ['/HELP', ['/help']],
    ['/h', ['/help', '/hooks']],
    ['  /re', ['/rename', '/resume', '/review', '/rewind']],
    ['/', AGENT_RUNTIME_SLASH_COMMANDS.map((command) => command.cmd)],
    ['/pl', ['/plan']],
    ['/help me', []],
    ['/nothing', []],
    ['help', []],
    ['', []],
  ])('%j lists %j', (input, expected) => expect(listed(input)).toEqual(expected));

  it('lists the 35 commands in their order, each with a description', () => {
    expect(AGENT_RUNTIME_SLASH_COMMANDS).toHaveLength(35);
    expect(AGENT_RUNTIME_SLASH_COMMANDS.every((command) => command.supported && command.description.length > 0)).toBe(true);
    expect(new Set(AGENT_RUNTIME_SLASH_COMMANDS.map((command) => command.cmd)).size).toBe(35);
  });
});

describe('keys in the open menu', () => {
  const entries = slashMenuEntries('/re');
  it.each<[SlashMenuKey, string, number, ReturnType<typeof slashMenuKey>]>([
    ['ArrowDown', '/re', 0, { kind: 'highlight', index: 1 }],
    ['ArrowDown', '/re', 3, { kind: 'highlight', index: 3 }],
    ['ArrowUp', '/re', 2, { kind: 'highlight', index: 1 }],
    ['ArrowUp', '/re', 0, { kind: 'highlight', index: 0 }],
    ['Tab', '/re', 2, { kind: 'fill', text: '/review' }],
    ['Enter', '/re', 1, { kind: 'fill', text: '/resume' }],
    ['Enter', '/rename', 0, { kind: 'pass' }],
    ['Escape', '/re', 0, { kind: 'clear' }],
  ])('%s on %j with entry %i highlighted', (key, input, highlighted, expected) => expect(slashMenuKey(key, input, entries, highlighted)).toEqual(expected));

  it('passes every key on when nothing is listed', () => expect(slashMenuKey('Enter', '/help me', [], 0)).toEqual({ kind: 'pass' }));
});

describe('running an entered command', () => {
  const record = panelRecord();
  const table = buildSlashCommands(record.context, testServices(record));

  it('/HELP: the first Enter fills in /help, the second runs it', async () => {
    let input = '/HELP';
    const first = slashMenuKey('Enter', input, slashMenuEntries(input), 0);
    expect(first).toEqual({ kind: 'fill', text: '/help' });
    if (first.kind === 'fill') input = first.text;
    expect(slashMenuKey('Enter', input, slashMenuEntries(input), 0)).toEqual({ kind: 'pass' });
    const invocation = slashInvocation(input, table);
    await invocation?.handler(invocation.argument);
    expect(record.lastReply()?.split('\n')[0]).toBe('Available slash commands:');
  });

  it.each([
    ['/help me', '/help', 'me'],
    ['  /COMPACT keep the file list  ', '/compact', 'keep the file list'],
    ['/security export', '/security', 'export'],
  ])('%j runs %s with the argument %j', (input, command, argument) => {
    const invocation = slashInvocation(input, table);
    expect(invocation?.handler).toBe(table.get(command));
    expect(invocation?.argument).toBe(argument);
  });

  it.each(['/plan', '/plan a migration', 'hello /help', '/unknown'])('%j is not a command and goes to the model', (input) => expect(slashInvocation(input, table)).toBeNull());

  it('holds every listed command but /plan', () => {
    expect([...table.keys()].sort()).toEqual(AGENT_RUNTIME_SLASH_COMMANDS.map((command) => command.cmd).filter((cmd) => cmd !== '/plan').sort());
  });
});
