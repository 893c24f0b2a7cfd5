import { describe, expect, it } from 'vitest';
import {
  buildDirectoryContextBlock,
  buildLocalFileContextEntry,
  buildFileContextBlock,
  dirnamePosix,
  extractReferencedPaths,
  formatDirectoryListing,
  isProbablyTextFile,
  normalizeTitle,
  parseDataUrl,
  pickNextRandom,
  readFileAsDataUrl,
  trimRemoteFileContent,
} from './textRules';

describe('text rules', () => {
  it.each([
    ['Fix\r\n\r\nnginx  config!?', 'Fix nginx  config'],
    [`  ${'t'.repeat(70)}`, 't'.repeat(60)],
  ])('normalizes the title %j', (title, expected) => {
    expect(normalizeTitle(title)).toBe(expected);
  });

  it('finds referenced paths once, in order', () => {
    expect(extractReferencedPaths('File reference: /etc/hosts\n /var/log/syslog \n/not a path\nrelative/x\n/etc/hosts')).toEqual(['/etc/hosts', '/var/log/syslog']);
  });

  it.each([
    ['/a/b/c', '/a/b'],
    ['/a/b/', '/a'],
    ['/a', '/'],
    ['name', '/'],
    ['', '/'],
    ['/', '/'],
  ])('the parent of %j is %j', (path, parent) => {
    expect(dirnamePosix(path)).toBe(parent);
  });

  it('builds context blocks and listings', () => {
    expect(buildFileContextBlock('/a "b"', 'x')).toBe('<file path="/a \\"b\\"">\nx\n</file>');
    expect(buildDirectoryContextBlock('/srv', [{ name: 'www', isDir: true }, { name: 'a.txt', isDir: false }])).toBe('<directory path="/srv">\ndir www\nfile a.txt\n</directory>');
    expect(formatDirectoryListing('/srv', [{ name: 'www', type: 'dir', size: 4096, rights: { user: 'rwx', group: 'r-x' } }, { name: 'l', type: 'link' }])).toBe(
      'Listing for /srv:\ndir\t4096\trwxr-x---\twww\nlink\t-\t---------\tl',
    );
  });

  it.each([
    ['notes.MD', '', true],
    ['image.png', 'image/png', false],
    ['data', 'text/csv', true],
  ])('%s (%s) is text: %s', (name, type, text) => {
    expect(isProbablyTextFile(name, type)).toBe(text);
  });

  it('trims a long remote file and says so', () => {
    expect(trimRemoteFileContent('abcdef', 4)).toBe('abcd\n\n[File truncated - showing first 4 chars of 6]');
    expect(trimRemoteFileContent('abcd', 4)).toBe('abcd');
  });

  it('reads data URLs and picks a different random element', () => {
    expect(parseDataUrl('data:image/png;base64,AAAA')).toEqual({ mimeType: 'image/png', base64: 'AAAA' });
    expect(parseDataUrl('https://x')).toBeNull();
    expect(pickNextRandom(['a', 'b'], 'a', () => 0.99)).toBe('b');
    expect(pickNextRandom([], undefined)).toBe('');
  });

  it.each([
    ['a small text file gives its text', new File(['server { }'], 'nginx.conf', { type: 'text/plain' }), '<file path="nginx.conf">\nserver { }\n</file>'],
    ['a binary file gives a note', new File([new Uint8Array(3)], 'core.bin', { type: '' }), '<file path="core.bin">\n[local file attached]\nname: core.bin\ntype: unknown\nsize: 3 bytes\n</file>'],
    ['a text file over 512000 bytes gives a note', new File(['x'.repeat(512001)], 'big.log'), '<file path="big.log">\n[local file attached]\nname: big.log\ntype: unknown\nsize: 512001 bytes\n</file>'],
  ])('attaches a local file: %s', async (_name, file, content) => {
    expect(await buildLocalFileContextEntry(file, 'e1')).toEqual({ id: 'e1', label: file.name, content });
  });

  it('reads a file as a data URL', async () => {
    expect(await readFileAsDataUrl(new Blob(['hi'], { type: 'text/plain' }))).toBe('data:text/plain;base64,aGk=');
  });
});
