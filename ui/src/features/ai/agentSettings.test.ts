import { beforeEach, describe, expect, it } from 'vitest';
import {
  defaultAgentSettings,
  getEnabledSkillsInstructions,
  isCommandAutoApproved,
  isCommandDenied,
  normalizeAgentSettings,
  readAgentSettings,
  ruleMatches,
  saveAgentSettings,
  shouldAutoApproveFileRemove,
  shouldAutoApproveFileWrite,
  type AgentSettings,
} from './agentSettings';

const withRuntime = (runtime: Record<string, unknown>) => normalizeAgentSettings({ agentRuntime: runtime }).agentRuntime;

describe('normalizeAgentSettings', () => {
  it.each([
    ['a permission mode of "plan" is the default mode', { permissionMode: 'plan' }, { permissionMode: 'default' }],
    ['a retry policy of "always" is safe_once', { retryPolicy: 'always' }, { retryPolicy: 'safe_once' }],
    ['unattended mode only when exactly true', { unattendedMode: 'yes' }, { unattendedMode: false }],
    ['a language that is not text is "auto"', { language: 3 }, { language: 'auto' }],
    ['allowed values are kept', { outputStyle: 'technical', diagnosticsVerbosity: 'minimal', tasksEnabled: false }, { outputStyle: 'technical', diagnosticsVerbosity: 'minimal', tasksEnabled: false }],
  ])('%s', (_name, stored, expected) => {
    expect(withRuntime(stored)).toMatchObject(expected);
  });

  it('keeps the runtime of a record that holds it only under its older name', () => {
    const old = { allowAll: true, claudeCompat: { permissionMode: 'accept_edits', outputStyle: 'detailed', hooksEnabled: true } };
    const settings = normalizeAgentSettings(old);
    expect(settings.allowAll).toBe(true);
    expect(settings.agentRuntime).toMatchObject({ permissionMode: 'accept_edits', outputStyle: 'detailed', hooksEnabled: true, enabled: true });
    expect(settings).not.toHaveProperty('claudeCompat');
  });

  it('drops the rules, skills and servers it cannot use and fills in ids', () => {
    const settings = normalizeAgentSettings({
      skills: [{ name: 'deploy', instructions: 'run make', enabled: true, workspaceIds: ['w', 3] }, { name: 'empty', instructions: '' }],
      mcpServers: [{ id: 'm', name: 'docs', url: 'https://docs.test/rpc', enabled: 'true' }, { name: 'no url' }],
      agentRuntime: { permissionRules: [{ action: 'deny', scope: 'command_prefix', value: 'rm' }, { action: 'allow', scope: 'glob', value: '*' }, 'x'] },
    });
    expect(settings.skills).toEqual([{ id: expect.any(String), name: 'deploy', description: '', instructions: 'run make', enabled: true, workspaceIds: ['w'] }]);
    expect(settings.mcpServers).toEqual([{ id: 'm', name: 'docs', url: 'https://docs.test/rpc', enabled: false }]);
    expect(settings.agentRuntime.permissionRules).toEqual([{ id: expect.any(String), action: 'deny', scope: 'command_prefix', value: 'rm' }]);
  });

  it.each([
    ['a missing record', null],
    ['bad JSON', '{'],
  ])('reads %s as the defaults', (_name, raw) => {
    localStorage.clear();
    if (raw !== null) localStorage.setItem('vantrel.v2.agentSettings', raw);
    expect(readAgentSettings()).toEqual(defaultAgentSettings());
  });

  it('saves the whole record and says so', () => {
    const events: string[] = [];
    const target = new EventTarget();
    target.addEventListener('vantrel-agent-settings-changed', (event) => events.push(event.type));
    saveAgentSettings({ ...defaultAgentSettings(), maxIterations: 7 }, localStorage, target);
    expect(readAgentSettings().maxIterations).toBe(7);
    expect(events).toHaveLength(1);
  });
});

describe('approvals', () => {
  let settings: AgentSettings;
  beforeEach(() => {
    settings = { ...defaultAgentSettings(), allowedPatterns: ['git status', '  ls '], deniedPatterns: ['rm', '   '] };
  });

  it.each([
    ['ls', false, true],
    ['  ls -la ', false, true],
    ['lsblk', false, false],
    ['git status', false, true],
    ['rm -rf /tmp/x', true, false],
    ['rmdir x', false, false],
  ])('"%s": denied %s, approved %s', (command, denied, approved) => {
    expect(isCommandDenied(command, settings)).toBe(denied);
    expect(isCommandAutoApproved(command, settings)).toBe(approved);
  });

  it('lets a blank pattern or rule match nothing, also with everything allowed', () => {
    const blank = { ...settings, allowAll: true, deniedPatterns: ['', '  '] };
    expect(isCommandDenied('anything', blank)).toBe(false);
    expect(isCommandAutoApproved('anything', blank)).toBe(true);
    expect(ruleMatches({ id: 'r', action: 'deny', scope: 'path_prefix', value: '  ' }, '/etc/passwd')).toBe(false);
    expect(ruleMatches({ id: 'r', action: 'deny', scope: 'path_prefix', value: '/etc' }, '/etc')).toBe(true);
  });

  it('takes the permission engine\'s matcher when given one', () => {
    expect(isCommandDenied('sudo rm x', settings, (command, pattern) => command.includes(pattern))).toBe(true);
  });

  it.each([
    ['nothing allowed', {}, {}, false, false],
    ['accept edits', {}, { permissionMode: 'accept_edits' }, true, false],
    ['bypass permissions', {}, { permissionMode: 'bypass_permissions' }, true, true],
    ['file removals allowed', { allowFileRemove: true }, {}, false, true],
    ['everything allowed', { allowAll: true }, {}, true, true],
  ])('with %s, writes %s and removals %s', (_name, top, runtime, write, remove) => {
    const given = { ...defaultAgentSettings(), ...top, agentRuntime: { ...defaultAgentSettings().agentRuntime, ...runtime } } as AgentSettings;
    expect([shouldAutoApproveFileWrite(given), shouldAutoApproveFileRemove(given)]).toEqual([write, remove]);
  });

  it('joins the enabled skills, for a workspace only its own and the general ones', () => {
    const skill = (name: string, enabled: boolean, workspaceIds: string[]) => ({ id: name, name, description: '', instructions: `do ${name}`, enabled, workspaceIds });
    const given = { ...defaultAgentSettings(), skills: [skill('a', true, []), skill('b', false, []), skill('c', true, ['w2'])] };
    expect(getEnabledSkillsInstructions(undefined, given)).toBe('**Skill: a**\ndo a\n\n**Skill: c**\ndo c');
    expect(getEnabledSkillsInstructions('w1', given)).toBe('**Skill: a**\ndo a');
  });
});
