import { describe, expect, it } from 'vitest';
import { failedFolderChange, isSafeCwd, needsMarker, readMarker, wrapForegroundCommand } from './commandWrapping';

describe('isSafeCwd', () => {
  it.each(['/', '/home/user/with space/sub', '/Volumes/Data Disk/repos', '/srv/web/(app)', '/opt/app/v1.2.3'])('accepts %j', (path) => {
    expect(isSafeCwd(path)).toBe(true);
  });

  it.each(['', 'relative/x', '~/x', '/a$b', '/a`b', '/a"b', "/a'b", '/a\\b', '/a\nb', '/a\rb', '/a\0b', '/a\u0007b', `/${'a'.repeat(5000)}`, 42, null])('refuses %j', (value) => {
    expect(isSafeCwd(value)).toBe(false);
  });
});

describe('readMarker', () => {
  it.each([
    ['hello\n__VANTREL_CWD__:0:/srv/app\n', { output: 'hello', code: 0, cwd: '/srv/app' }],
    ['x\n__VANTREL_CWD__:1:/tmp/$(id)\n', { output: 'x', code: 1 }],
    ['__VANTREL_CWD__:0:.', { output: '', code: 0 }],
    ['no marker', { output: 'no marker' }],
    ['a __VANTREL_CWD__:0:/a\nb\n__VANTREL_CWD__:2:/b', { output: 'a __VANTREL_CWD__:0:/a\nb', code: 2, cwd: '/b' }],
  ])('reads the marker of %j', (output, expected) => {
    expect(readMarker(output)).toEqual(expected);
  });
});

describe('the marker around a foreground command', () => {
  it.each([
    ['ls', false],
    ['ls -la /srv/app', false],
    ['cat /home/u/notes.txt', false],
    ['git status --short', false],
    ['FOO=bar npm test', false],
    ['ls *.ts', false],
    ['cd /tmp', true],
    ['  cd  /tmp', true],
    ['FOO=bar cd /tmp', true],
    ['builtin cd /', true],
    ['command cd /', true],
    ['time cd /', true],
    ['pushd /srv', true],
    ['popd', true],
    ['source env.sh', true],
    ['. ./env.sh', true],
    ['eval x', true],
    ['ls; cd /', true],
    ['ls && cd /', true],
    ['ls\ncd /', true],
    ['ls\tx', true],
    ["cat 'a b'", true],
    ['cat "a b"', true],
    ['echo $(cd /)', true],
    ['echo `cd /`', true],
    ['echo $HOME', true],
    ['ls > /tmp/x', true],
    ['ls | wc -l', true],
    ['(cd /)', true],
    ['{ cd /; }', true],
    ['ls # cd', true],
    ['ls &', true],
    ['', true],
  ])('%j needs the marker: %s', (command, expected) => {
    expect(needsMarker(command)).toBe(expected);
    expect(wrapForegroundCommand(command, '/srv/app').includes('__VANTREL_CWD__')).toBe(expected);
  });

  it('starts in the folder either way, and only a failed change to it counts as one', () => {
    expect(wrapForegroundCommand('ls', "/srv/it's")).toBe(`cd -- '/srv/it'"'"'s' || { echo cannot cd to '/srv/it'"'"'s' >&2; exit 1; }\nls`);
    expect(wrapForegroundCommand('ls')).toBe('ls');
    expect(failedFolderChange("cannot cd to '/gone'\n", 1)).toBe(true);
    expect(failedFolderChange("cannot cd to '/gone'\n", 2)).toBe(false);
    expect(failedFolderChange('ls: cannot access', 1)).toBe(false);
  });
});
