import { describe, expect, it } from 'vitest';
import {
  detectBlockedSleepPattern,
  getDestructiveCommandWarning,
  interpretCommandResult,
  isDestructiveBashCommand,
  isRemoveCommand,
  isSearchOrReadBashCommand,
  isSilentBashCommand,
  parseSingleDeletedFilePath,
} from './commandSemantics';

describe('interpretCommandResult', () => {
  it.each([
    ['grep x f', 1, { isError: false, message: 'No matches found' }],
    ['cat x | grep y', 1, { isError: false, message: 'No matches found' }],
    ['rg x', 2, { isError: true }],
    ['find / -name x', 1, { isError: false, message: 'Some directories were inaccessible' }],
    ['diff a b', 1, { isError: false, message: 'Files differ' }],
    ['test -f x', 1, { isError: false, message: 'Condition is false' }],
    ['[ -f x ]', 1, { isError: false, message: 'Condition is false' }],
    ['ls missing', 2, { isError: true, message: 'Command failed with exit code 2' }],
    ['false', 1, { isError: true, message: 'Command failed with exit code 1' }],
    ['grep y | cat', 1, { isError: true, message: 'Command failed with exit code 1' }],
    ["grep 'open", 1, { isError: false, message: 'No matches found' }],
    ['ls', 0, { isError: false }],
  ])('%s with code %i', (command, code, expected) => {
    expect(interpretCommandResult(command, code, '', '')).toEqual(expected);
  });
});

describe('command classes', () => {
  it.each([
    ['mkdir -p x && cd x', true],
    ['echo done; touch f', true],
    ['echo hi', false],
    ['ls', false],
    ["mv 'open", false],
    ['', false],
  ])('silent %j: %s', (command, silent) => {
    expect(isSilentBashCommand(command)).toBe(silent);
  });

  it.each([
    ['grep -r x . | sort | head', { isSearch: true, isRead: true, isList: false }],
    ['echo start; ls -la', { isSearch: false, isRead: false, isList: true }],
    ['cat f | tee g', { isSearch: false, isRead: false, isList: false }],
    ['echo only', { isSearch: false, isRead: false, isList: false }],
  ])('search or read %j', (command, flags) => {
    expect(isSearchOrReadBashCommand(command)).toEqual(flags);
  });

  it.each([
    ['sudo rm -rf x', true],
    ['git push origin main', true],
    ['git clean -fd', true],
    ['npm publish', true],
    ['ls | xargs chmod 600', true],
    ['git status', false],
    ["echo 'unterminated && rm x", true],
    ['echo rmdir', false],
  ])('destructive %j: %s', (command, destructive) => {
    expect(isDestructiveBashCommand(command)).toBe(destructive);
  });
});

describe('getDestructiveCommandWarning', () => {
  it.each([
    ['git reset --hard HEAD~1', 'Note: may discard uncommitted changes'],
    ['git push --force origin main', 'Note: may overwrite remote history'],
    ['git push -f', 'Note: may overwrite remote history'],
    ['git clean -fd', 'Note: may permanently delete untracked files'],
    ['git clean -fdn', undefined],
    ['git clean -f --dry-run', undefined],
    ['git checkout -- .', 'Note: may discard all working tree changes'],
    ['git restore .', 'Note: may discard all working tree changes'],
    ['git stash clear', 'Note: may permanently remove stashed changes'],
    ['git branch -D main', 'Note: may force-delete a branch'],
    ['git commit --no-verify -m x', 'Note: may skip safety hooks'],
    ['git commit --amend', 'Note: may rewrite the last commit'],
    ['rm -rf build', 'Note: may recursively force-remove files'],
    ['cd x && rm -Rf y', 'Note: may recursively force-remove files'],
    ['rm -r build', 'Note: may recursively remove files'],
    ['rm -f a.txt', 'Note: may force-remove files'],
    ['psql -c "drop table users"', 'Note: may drop or truncate database objects'],
    ['psql -c "DELETE FROM users"', 'Note: may delete all rows from a database table'],
    ['psql -c "DELETE FROM users WHERE id=1"', undefined],
    ['kubectl delete pod x', 'Note: may delete Kubernetes resources'],
    ['terraform destroy', 'Note: may destroy Terraform infrastructure'],
    ['ls -la', undefined],
  ])('%j', (command, warning) => {
    expect(getDestructiveCommandWarning(command)).toBe(warning);
  });
});

describe('small command readers', () => {
  it.each([
    ['sleep 1', undefined],
    ['sleep 5', 'standalone sleep 5'],
    ['  sleep 10 && make', 'sleep 10 followed by: && make'],
    ['sleep 0.5', undefined],
    ['echo x; sleep 9', undefined],
  ])('sleep block %j', (command, reason) => {
    expect(detectBlockedSleepPattern(command)).toBe(reason);
  });

  it.each([
    ['rm /srv/app/old.log', '/srv/app/old.log'],
    ["rm -f 'my file.txt'", 'my file.txt'],
    ['rm -r -f "/tmp/a b"', '/tmp/a b'],
    ['rm relative.txt', undefined],
    ['rm /a /b', undefined],
    ['rm /a; ls', undefined],
  ])('single deleted path of %j', (command, path) => {
    expect(parseSingleDeletedFilePath(command)).toBe(path);
  });

  it.each([
    ['rm x', true],
    ['  unlink x', true],
    ['find . -name "*.tmp" -delete', true],
    ['rmx', false],
    ['ls && rm x', false],
  ])('removal %j: %s', (command, removal) => {
    expect(isRemoveCommand(command)).toBe(removal);
  });
});
