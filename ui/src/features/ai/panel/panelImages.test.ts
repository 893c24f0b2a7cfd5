import { describe, expect, it } from 'vitest';
import { imageAttachment, pastedFiles, takePaste } from './panelImages';

const png = (name = 'shot.png', type = 'image/png') => new File([new Uint8Array([137, 80, 78, 71])], name, { type });
const text = new File(['hello'], 'notes.txt', { type: 'text/plain' });

// A clipboard's data as the paste event gives it: file items and a file list.
function clipboard(items: File[], files: File[] = items) {
  const list = [...items.map((file) => ({ kind: 'file', getAsFile: () => file })), { kind: 'string', getAsFile: () => null }];
  return { items: list as unknown as DataTransferItemList, files: files as unknown as FileList };
}

describe('an image attachment', () => {
  it.each([
    ['a named, typed file keeps both', png('shot.png', 'image/png'), 'shot.png', 'image/png'],
    ['a typed file without a name is named for the moment', png('', 'image/jpeg'), 'image-1700000000123.png', 'image/jpeg'],
    ['a file without a type is a PNG', png('clip', ''), 'clip', 'image/png'],
    ['neither', png('', ''), 'image-1700000000123.png', 'image/png'],
  ])('%s', async (_name, file, name, mimeType) => {
    const attachment = await imageAttachment(file, 1700000000123);
    expect(attachment).toMatchObject({ name, mimeType });
    expect(attachment.id).not.toBe('');
    expect(attachment.dataUrl).toMatch(/^data:[^,]*;base64,iVBORw==$/);
  });

  it('gets a new id each time', async () => {
    const [a, b] = await Promise.all([imageAttachment(png()), imageAttachment(png())]);
    expect(a.id).not.toBe(b.id);
  });
});

describe('a paste in the composer', () => {
  it.each([
    ['an image alone is taken', [png()], '', { images: 1, text: '' }],
    ['an image with text is taken with its text', [png()], 'caption', { images: 1, text: 'caption' }],
    ['two images', [png('a.png'), png('b.gif', 'image/gif')], '', { images: 2, text: '' }],
    ['an image beside another file takes the image only', [text, png()], 'x', { images: 1, text: 'x' }],
    ['text alone is left to the field', [], 'plain', null],
    ['a file that is no image is left to the field', [text], '', null],
  ])('%s', (_name, files, typed, expected) => {
    const taken = takePaste(files, typed);
    expect(taken && { images: taken.images.length, text: taken.text }).toEqual(expected);
  });

  it('reads the file items, or the file list when there are none', () => {
    const a = png('a.png');
    const b = png('b.png');
    expect(pastedFiles(clipboard([a], [b]))).toEqual([a]);
    expect(pastedFiles(clipboard([], [b]))).toEqual([b]);
    expect(pastedFiles(clipboard([], []))).toEqual([]);
  });
});
