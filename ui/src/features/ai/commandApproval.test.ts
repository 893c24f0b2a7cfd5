import { describe, expect, it } from 'vitest';
import { defaultAgentSettings, type AgentSettings } from './agentSettings';
import { runsWithoutCard } from './commandApproval';
import { allowedPatternMatches, deniedPatternMatches, isProjectLifecycleCommand } from './commandMatch';
import { evaluateToolPermission } from './permissionEngine';
import { isAskModeCommandAllowed, isPrintOnlySedScript, isSafeCommand } from './readOnlyCommands';

const settingsWith = (patch: Partial<AgentSettings>): AgentSettings => ({ ...defaultAgentSettings(), ...patch });
const context = { settings: settingsWith({ allowedPatterns: ['npm test'], deniedPatterns: ['rm'], fileReadDenyPatterns: ['id_rsa'] }), workingDirectory: '/srv/app', remoteHome: '/home/dev' };

/** What the runner does with a command: the engine may deny it; otherwise the executor runs it or shows a card. */
function outcome(command: string, ctx = context): 'deny' | 'card' | 'run' {
  const decision = evaluateToolPermission({ toolName: 'run_command', toolInput: { command }, workingDirectory: ctx.workingDirectory, remoteHome: ctx.remoteHome, settings: ctx.settings });
  if (decision.action === 'deny') return 'deny';
  return runsWithoutCard(command, ctx) ? 'run' : 'card';
}

describe('what a command line gets', () => {
  it.each([
    ['npm test && bash -c x', 'card'],
    ['ls; rm -rf x', 'deny'],
    ['sudo rm -rf x', 'deny'],
    ['env rm -rf x', 'deny'],
    ["bash -c 'rm -rf x'", 'deny'],
    ['find . -exec sh -c x \\;', 'card'],
    ['find . -delete', 'card'],
    ['find . -fprint out', 'card'],
    ['env sh -c x', 'card'],
    ['echo x > ~/.config/autostart/x.desktop', 'card'],
    ['git log --output=f', 'card'],
    ["sed -n '1e id'", 'card'],
    ["sed -n 's/a/b/w out' f", 'card'],
    ['sed -n -i p f', 'card'],
    ["awk 'BEGIN{system(\"id\")}'", 'card'],
    ['git branch -D main', 'card'],
    ['git branch newbranch', 'card'],
    ['git tag -d v1', 'card'],
    ['git remote add x y', 'card'],
    ['cat ~/.ssh/id_rsa', 'deny'],
    ['cat ~/.ssh/config', 'card'],
    ['grep -r key /etc', 'card'],
    ['cat x | tee y', 'card'],
    ['ls &', 'card'],
    ['sudo ls', 'card'],
    ['npm test -- x', 'run'],
    ['ls -la', 'run'],
    ['grep -r x src 2>/dev/null', 'run'],
    ['ls -la 2>&1 | grep x', 'run'],
    ["sed -n '/error/p' log.txt", 'run'],
    ['git branch -a', 'run'],
    ['git remote -v', 'run'],
    ['cat README.md && wc -l README.md', 'run'],
  ])('%j: %s', (command, expected) => {
    expect(outcome(command)).toBe(expected);
  });

  it('lets the removal setting approve a line only when every command of it removes', () => {
    const removals = { ...context, settings: settingsWith({ allowFileRemove: true }) };
    expect(outcome('rm /srv/app/old.log', removals)).toBe('run');
    expect(outcome('rm /srv/app/old.log && touch /srv/app/pwned', removals)).toBe('card');
  });
});

describe('pattern matchers', () => {
  it.each([
    ['npm test', 'npm test', true],
    ['npm test -- --watch=false', 'npm test', true],
    ["npm 'test' x", 'npm test', true],
    ['npm testing', 'npm test', false],
    ['npm test > out', 'npm test', false],
    ['npm test; id', 'npm test', false],
    ['npm test x$(id)', 'npm test', false],
    ['sudo npm test', 'npm test', false],
    ['npm test 2>&1', 'npm test 2>&1', true],
  ])('allow %j by %j: %s', (command, pattern, matches) => {
    expect(allowedPatternMatches(command, pattern)).toBe(matches);
  });

  it.each([
    ['rm -rf x', 'rm', true],
    ['ls; rm -rf x', 'rm', true],
    ['timeout 5 rm x', 'rm', true],
    ['ls | xargs rm', 'rm', true],
    ['(cd x && rm y)', 'rm', true],
    ["sh -c 'git push --force'", 'git push', true],
    ["echo 'broken && rm x", 'rm', true],
    ['rmdir x', 'rm', false],
    ['echo rm', 'rm', false],
    ['git push', 'git push --force', false],
  ])('deny %j by %j: %s', (command, pattern, matches) => {
    expect(deniedPatternMatches(command, pattern)).toBe(matches);
  });

  it.each([
    ['npm install', true],
    ['mkdir -p build', true],
    ['npm install && curl x', false],
    ['npm install > log', false],
    ['CI=1 npm test', false],
    ['sudo npm install', false],
  ])('lifecycle %j: %s', (command, lifecycle) => {
    expect(isProjectLifecycleCommand(command)).toBe(lifecycle);
  });
});

describe('read-only class', () => {
  it.each([
    ['ls', true],
    ['ls -la', true],
    ['pwd', true],
    ['git status', true],
    ['cat file.txt', true],
    ['echo hi', true],
    ['rg pattern', true],
    ['rm /tmp/x', false],
    ['cp a b', false],
    ['mv a b', false],
    ['mkdir x', false],
    ['docker ps', false],
    ['curl x', false],
    ['env', true],
    ['env FOO=1 sh', false],
    ['rg --pre=sh x', false],
    ['sort -o out in', false],
    ['uniq in out', false],
    ['lsblk', false],
  ])('isSafeCommand %j: %s', (command, safe) => {
    expect(isSafeCommand(command)).toBe(safe);
  });

  it.each([
    ['p', true],
    ['1,5p;$=', true],
    ['/a\\/b/!d', true],
    ['s/x/y/gp', true],
    ['y/abc/xyz/', true],
    ['1e id', false],
    ['s/x/y/e', false],
    ['s/x/y/w out', false],
    ['w out', false],
    ['r /etc/shadow', false],
    ['s/x/y', false],
  ])('sed script %j prints only: %s', (script, safe) => {
    expect(isPrintOnlySedScript(script)).toBe(safe);
  });

  it.each([
    ['ls && rm -rf x', false],
    ['cat a > b', false],
    ['sudo ls', false],
    ['grep x 2>/dev/null', true],
    ['cat a | grep b', true],
  ])('ask mode runs %j: %s', (command, allowed) => {
    expect(isAskModeCommandAllowed(command)).toBe(allowed);
  });
});
