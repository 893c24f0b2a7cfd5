import { afterEach, describe, expect, it } from 'vitest';
import { defaultAgentSettings, type AgentRuntimePermissionRule, type AgentSettings } from './agentSettings';
import { clearDeniedPermissions, evaluateToolPermission, recordDeniedPermission, type PermissionRequest } from './permissionEngine';
import { expandTilde } from './permissionPaths';
import { normalizePosixPath as normalizePath } from './tools/pathRules';

type Mode = AgentSettings['agentRuntime']['permissionMode'];

function settingsWith(patch: Partial<AgentSettings> = {}, mode: Mode = 'default', rules: AgentRuntimePermissionRule[] = []): AgentSettings {
  const base = defaultAgentSettings();
  return { ...base, ...patch, agentRuntime: { ...base.agentRuntime, permissionMode: mode, permissionRules: rules } };
}

const rule = (action: AgentRuntimePermissionRule['action'], scope: AgentRuntimePermissionRule['scope'], value: string): AgentRuntimePermissionRule => ({ id: value, action, scope, value });

function decide(toolName: string, toolInput: Record<string, unknown>, settings = settingsWith(), extra: Partial<PermissionRequest> = {}) {
  const { action, reason } = evaluateToolPermission({ toolName, toolInput, workingDirectory: '/srv/app', remoteHome: '/home/dev', settings, ...extra });
  return [action, reason];
}

describe('evaluateToolPermission: commands', () => {
  it.each([
    ['', settingsWith(), ['deny', 'Command is empty.']],
    ['ls; rm -rf x', settingsWith({ deniedPatterns: ['rm'] }), ['deny', 'Command matches a deny rule.']],
    ['curl x', settingsWith({}, 'bypass_permissions'), ['allow', 'Bypass permissions mode enabled.']],
    ['curl x', settingsWith(), ['ask', "Command 'curl' is not allowed for security reasons. Use the web_search or fetch_url tools instead for HTTP requests."]],
    ['cd ../other', settingsWith(), ['ask', 'Command navigates outside the current working directory.']],
    ['git push', settingsWith(), ['ask', 'Destructive command requires confirmation.']],
    ['npm install', settingsWith({}, 'accept_edits'), ['allow', 'Project lifecycle command auto-approved in accept_edits mode.']],
    ['npm install && bash -c x', settingsWith({}, 'accept_edits'), ['ask', 'Command requires confirmation by runtime policy.']],
    ['mkdir x && rm -rf y', settingsWith({}, 'accept_edits'), ['ask', 'Destructive command requires confirmation.']],
    ['mkdir /etc/x', settingsWith({}, 'accept_edits'), ['ask', 'Command touches a path protected by runtime policy.']],
    ['ls -la', settingsWith(), ['allow', 'Read-only command is auto-approved.']],
    ['make', settingsWith({ allowedPatterns: ['make'] }), ['allow', 'Read-only command is auto-approved.']],
    ['make && curl x', settingsWith({ allowedPatterns: ['make'] }), ['ask', "Command 'curl' is not allowed for security reasons. Use the web_search or fetch_url tools instead for HTTP requests."]],
    ['cat ~/.ssh/id_rsa', settingsWith({ fileReadDenyPatterns: ['id_rsa'] }), ['deny', 'Command names a path that matches a file read deny pattern.']],
    ['ls > listing.txt', settingsWith(), ['ask', 'Command requires confirmation by runtime policy.']],
    ['docker ps', settingsWith(), ['ask', 'Command requires confirmation by runtime policy.']],
  ])('%j', (command, settings, expected) => {
    expect(decide('run_command', { command }, settings)).toEqual(expected);
  });
});

describe('evaluateToolPermission: paths', () => {
  it.each([
    ['read outside after normalising', 'read_file', '/srv/app/../etc/hosts', settingsWith(), ['ask', 'Read is outside the current working directory.']],
    ['protected read', 'read_file', '/etc/hosts', settingsWith(), ['deny', 'Path is protected by runtime policy.']],
    ['protected read under the home', 'read_file', '~/.ssh/config', settingsWith(), ['deny', 'Path is protected by runtime policy.']],
    ['protected read inside a working folder that holds it', 'read_file', '/home/dev/.ssh/id_ed25519', settingsWith(), ['deny', 'Path is protected by runtime policy.'], '/home/dev'],
    ['read inside a protected working folder', 'read_file', '/etc/nginx/nginx.conf', settingsWith(), ['allow', 'Read-only file access allowed.'], '/etc/nginx'],
    ['protected read beside a protected working folder', 'read_file', '/etc/shadow', settingsWith(), ['deny', 'Path is protected by runtime policy.'], '/etc/nginx'],
    ['read deny pattern', 'read_file', '/srv/app/.env', settingsWith({ fileReadDenyPatterns: ['.env'] }), ['deny', 'Path matches a file read deny pattern.']],
    ['read deny folder pattern', 'read_file', '/srv/app/secrets/a', settingsWith({ fileReadDenyPatterns: ['secrets/'] }), ['deny', 'Path matches a file read deny pattern.']],
    ['relative read inside', 'read_file', 'src/a.ts', settingsWith(), ['allow', 'Read-only file access allowed.']],
    ['null byte', 'read_file', '/srv/app/a\0b', settingsWith(), ['deny', 'Path contains null byte.']],
    ['no path', 'read_file', '', settingsWith(), ['deny', 'Path is required.']],
    ['search of a protected folder', 'grep_files', '~/.ssh', settingsWith(), ['deny', 'Path is protected by runtime policy.']],
    ['glob over denied files', 'glob_files', '/srv/app/key.pem', settingsWith({ fileReadDenyPatterns: ['*.pem'] }), ['deny', 'Path matches a file read deny pattern.']],
    ['write without a grant', 'write_file', '/srv/app/a', settingsWith(), ['ask', 'Writes require confirmation.']],
    ['write accepted inside', 'write_file', '/srv/app/a', settingsWith({}, 'accept_edits'), ['allow', 'Write is allowed by runtime policy.']],
    ['write accepted outside', 'str_replace', '/srv/other/a', settingsWith({}, 'accept_edits'), ['ask', 'Write is outside the current working directory.']],
    ['protected write', 'write_file', '/usr/bin/x', settingsWith({}, 'bypass_permissions'), ['deny', 'Path is protected by runtime policy.']],
    ['removal not covered by accept_edits', 'remove_file', '/srv/app/a', settingsWith({}, 'accept_edits'), ['ask', 'Removals require confirmation.']],
    ['removal granted', 'remove_file', '/srv/app/a', settingsWith({ allowFileRemove: true }), ['allow', 'Removal is allowed by runtime policy.']],
  ])('%s', (_name, tool, path, settings, expected, workingDirectory = '/srv/app') => {
    expect(decide(tool, { file_path: path, path }, settings, { workingDirectory })).toEqual(expected);
  });

  it('takes the longest matching rule, deny winning a tie, and matches normalised paths only', () => {
    const rules = [rule('allow', 'path_prefix', '/srv'), rule('deny', 'path_prefix', '/srv/app'), rule('allow', 'path_prefix', '/srv/app')];
    expect(decide('read_file', { file_path: '/srv/app/x' }, settingsWith({}, 'default', rules))).toEqual(['deny', 'Matched runtime rule: path_prefix /srv/app']);
    expect(decide('read_file', { file_path: '/srv/web/x' }, settingsWith({}, 'default', rules))).toEqual(['allow', 'Matched runtime rule: path_prefix /srv']);
    const escaped = decide('read_file', { file_path: '/srv/../root/.ssh/id_rsa' }, settingsWith({}, 'default', [rule('allow', 'path_prefix', '/srv')]));
    expect(escaped).toEqual(['deny', 'Path is protected by runtime policy.']);
  });

  it('names the path an allowing path rule rests on, so the runner can resolve its links', () => {
    const decision = evaluateToolPermission({ toolName: 'write_file', toolInput: { file_path: 'out/x' }, workingDirectory: '/srv/app', settings: settingsWith({}, 'default', [rule('allow', 'path_prefix', '/srv/app')]) });
    expect(decision).toMatchObject({ action: 'allow', ruledPath: '/srv/app/out/x' });
  });

  it('lets command rules cover a line by polarity: allow the whole line, deny any command in it', () => {
    const rules = [rule('allow', 'command_prefix', 'npm test'), rule('deny', 'command_prefix', 'git push')];
    expect(decide('run_command', { command: 'npm test -- x' }, settingsWith({}, 'default', rules))[0]).toBe('allow');
    expect(decide('run_command', { command: 'npm test && bash -c x' }, settingsWith({}, 'default', rules))[0]).toBe('ask');
    expect(decide('run_command', { command: 'git status; git push' }, settingsWith({}, 'default', rules))).toEqual(['deny', 'Matched runtime rule: command_prefix git push']);
  });
});

describe('evaluateToolPermission: memory and other tools', () => {
  afterEach(() => clearDeniedPermissions('c1'));

  it('denies a call denied before in the conversation at once, and forgets it when cleared', () => {
    const request = { conversationId: 'c1', toolName: 'run_command', toolInput: { command: 'make' }, settings: settingsWith() };
    recordDeniedPermission('c1', 'run_command', { command: 'make' });
    expect(evaluateToolPermission(request)).toMatchObject({ action: 'deny', reason: 'This exact tool call was already denied in this conversation.', fingerprint: 'run_command:{"command":"make"}' });
    expect(evaluateToolPermission({ ...request, conversationId: 'c2' }).action).toBe('ask');
    clearDeniedPermissions('c1');
    expect(evaluateToolPermission(request).action).toBe('ask');
  });

  it.each([
    ['read_terminal_screen', ['allow', 'Layer 1 (tool-specific): Read-only terminal viewport access.']],
    ['TodoWrite', ['allow', 'Layer 1 (tool-specific): Todo operations are always allowed.']],
    ['web_search', ['allow', 'No additional permission checks required.']],
  ])('%s', (tool, expected) => {
    expect(decide(tool, {})).toEqual(expected);
  });

  it.each([
    ['~', '/home/dev/', '/home/dev'],
    ['~/x', '/home/dev', '/home/dev/x'],
    ['~x', '/home/dev', '~x'],
  ])('expandTilde(%j, %j)', (path, home, expected) => {
    expect(expandTilde(path, home)).toBe(expected);
  });

  it.each([
    ['/srv/app/../etc/hosts', '/srv/etc/hosts'],
    ['/a//b/./c/', '/a/b/c'],
    ['/../..', '/'],
    ['a/../../b', '../b'],
  ])('normalizePath(%j)', (path, expected) => {
    expect(normalizePath(path)).toBe(expected);
  });
});
