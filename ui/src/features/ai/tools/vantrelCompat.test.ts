import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { validateToolInput } from './toolRegistry';
import { displayCommandForClaudeTool, isClaudeSilentTool, normalizeClaudeToolInput, POWERSHELL_MISSING_MARKER, powerShellWrapper, toClaudePrimaryToolName } from './vantrelCompat';

describe('normalizeClaudeToolInput', () => {
  it.each([
    ['Bash', { command: 'ls', timeout: 5 }, 'run_command', { command: 'ls', timeout: 5 }],
    ['Read', { path: '/a', limit: 5, extra: 1 }, 'read_file', { file_path: '/a', limit: 5 }],
    ['Write', { file_path: '/a', path: '/b', content: 'x' }, 'write_file', { file_path: '/a', content: 'x' }],
    ['Edit', { path: '/a', old_string: 'o', new_string: 'n' }, 'str_replace', { file_path: '/a', old_string: 'o', new_string: 'n' }],
    ['Glob', { pattern: '*.ts', path: '/src', x: 1 }, 'glob_files', { pattern: '*.ts', path: '/src' }],
    ['Grep', { pattern: 'x', file_pattern: '*.c', include: '*.h' }, 'grep_files', { pattern: 'x', include: '*.c' }],
    ['Grep', { pattern: 'x', include: '*.h' }, 'grep_files', { pattern: 'x', include: '*.h' }],
    ['WebSearch', { query: 'q', allowed_domains: ['a'] }, 'web_search', { query: 'q' }],
    ['WebFetch', { url: 'https://a', prompt: 'p', x: 1 }, 'fetch_url', { url: 'https://a', prompt: 'p' }],
    ['SendMessage', { to: 'helper', message: 'again' }, 'spawn_agent', { description: 'helper', prompt: 'again', name: 'helper' }],
    ['SendMessage', {}, 'spawn_agent', { description: 'Follow-up task', prompt: '' }],
    ['Task', { task: 'look' }, 'spawn_agent', { task: 'look', prompt: 'look' }],
    ['MCP', { server: 's', tool: 't', arguments: { a: 1 }, x: 2 }, 'mcp_call', { server: 's', tool: 't', arguments: { a: 1 } }],
    ['KillShell', { shellId: '7' }, 'TaskStop', { shellId: '7' }],
    ['read_file', { file_path: '/a', x: 1 }, 'read_file', { file_path: '/a', x: 1 }],
  ])('%s %j', (name, input, canonical, expected) => {
    expect(normalizeClaudeToolInput(name, input)).toEqual({ name: canonical, input: expected });
  });

  it('a PowerShell call without a script fails the run_command check', () => {
    const { name, input } = normalizeClaudeToolInput('PowerShell', { command: ' ', script: '', code: '' });
    expect(name).toBe('run_command');
    expect(input.description).toBe('Run PowerShell command');
    expect(validateToolInput(name, input)).toBe('Command must not be empty.');
  });

  it('the PowerShell wrapper hands the script to PowerShell untouched, and reports a missing PowerShell', () => {
    const script = `Write-Output "$HOME $(whoami) \`date\`" ; 'it''s'`;
    const wrapper = powerShellWrapper({ script });
    const bin = mkdtempSync(join(tmpdir(), 'pwsh-'));
    try {
      writeFileSync(join(bin, 'pwsh'), '#!/bin/sh\nprintf "%s\\n" "$@"\n', { mode: 0o755 });
      const args = execFileSync('/bin/sh', ['-c', wrapper], { encoding: 'utf8', env: { PATH: `${bin}:/usr/bin:/bin` } });
      expect(args).toBe(`-NoLogo\n-NoProfile\n-Command\n${script}\n`);
    } finally {
      rmSync(bin, { recursive: true, force: true });
    }
    const missing = spawnSync('/bin/sh', ['-c', wrapper], { encoding: 'utf8', env: { PATH: '/nonexistent' } });
    expect(missing.status).toBe(127);
    expect(missing.stdout.trim()).toBe(POWERSHELL_MISSING_MARKER);
  });
});

describe('display names and card texts', () => {
  it.each([
    ['run_command', 'Bash'], ['ask_question', 'AskUserQuestion'], ['mcp_call', 'MCP'], ['PowerShell', 'PowerShell'], ['TaskList', 'TaskList'],
  ])('%s shows as %s', (name, shown) => {
    expect(toClaudePrimaryToolName(name)).toBe(shown);
  });

  it.each([
    ['Bash', { command: ' make test ' }, 'make test'],
    ['read_file', { path: '/etc/hosts' }, 'Read /etc/hosts'],
    ['Edit', { file_path: '/a.ts' }, 'Edit /a.ts'],
    ['grep_files', { pattern: 'TODO' }, 'Grep TODO'],
    ['WebFetch', { url: 'https://x.test' }, 'WebFetch https://x.test'],
    ['spawn_agent', { task: 'y'.repeat(100) }, `Agent ${'y'.repeat(80)}`],
    ['TaskGet', { taskId: '3' }, 'TaskGet {"taskId":"3"}'],
  ])('%s %j: %s', (name, input, text) => {
    expect(displayCommandForClaudeTool(name, input)).toBe(text);
  });

  it('keeps the planning and note tools silent', () => {
    expect(['TodoWrite', 'update_todo', 'remember_session_note', 'think'].every(isClaudeSilentTool)).toBe(true);
    expect(isClaudeSilentTool('read_file')).toBe(false);
  });
});
