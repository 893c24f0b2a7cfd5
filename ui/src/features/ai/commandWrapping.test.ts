import { describe, expect, it } from 'vitest';
import { isSafeCwd, readMarker } from './commandWrapping';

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
