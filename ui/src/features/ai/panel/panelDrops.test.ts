import { describe, expect, it } from 'vitest';
import { imageTypeOf, parseDroppedReference, takeDroppedFiles } from './panelDrops';

describe("the file browser's drag data", () => {
  it.each([
    ['a reference', JSON.stringify({ kind: 'sftp-file-reference', hostId: 'h1', remotePath: '/srv/app/a.ts', name: 'a.ts' }), { remotePath: '/srv/app/a.ts', hostId: 'h1' }],
    ['a reference without a host', JSON.stringify({ kind: 'sftp-file-reference', hostId: null, remotePath: '/x' }), { remotePath: '/x', hostId: null }],
    ['another kind', JSON.stringify({ kind: 'tab', remotePath: '/x' }), null],
    ['no path', JSON.stringify({ kind: 'sftp-file-reference', remotePath: '' }), null],
    ['invalid JSON', '{nope', null],
    ['null', 'null', null],
  ])('%s', (_, data, expected) => {
    expect(parseDroppedReference(data)).toEqual(expected);
  });
});

describe('dropped desktop files', () => {
  it('a text file gives its content as a file block; an image an attachment; any other file a note of what it is', async () => {
    const text = new File(['line one\n'], 'notes.md', { type: '' });
    const image = new File([new Uint8Array([137, 80, 78, 71])], 'shot.png', { type: imageTypeOf('shot.png') });
    const binary = new File([new Uint8Array([0, 1, 2])], 'blob.bin', { type: 'application/octet-stream' });
    const taken = await takeDroppedFiles([text, image, binary]);
    expect(taken.contexts.map((entry) => [entry.label, entry.content])).toEqual([
      ['notes.md', '<file path="notes.md">\nline one\n\n</file>'],
      ['blob.bin', '<file path="blob.bin">\n[local file attached]\nname: blob.bin\ntype: application/octet-stream\nsize: 3 bytes\n</file>'],
    ]);
    expect(taken.attachments).toMatchObject([{ name: 'shot.png', mimeType: 'image/png' }]);
    expect(taken.attachments[0].dataUrl.startsWith('data:image/png;base64,')).toBe(true);
  });
});
