import { describe, expect, it } from 'vitest';
import { buildFileDiffPreview, fileDiffTitle, previewFileDiffBlocks } from './fileDiff';

const numbered = (prefix: string, count: number) => Array.from({ length: count }, (_, i) => `${prefix}${i}`).join('\n') + '\n';

describe('buildFileDiffPreview', () => {
  it('lists every removal before every addition when the table would pass 250000 cells', () => {
    const diff = buildFileDiffPreview('/srv/app.conf', numbered('old', 600), numbered('new', 500));
    expect([diff.mode, diff.deletions, diff.additions]).toEqual(['updated', 600, 500]);
    const kinds = diff.blocks.flatMap((block) => (block.type === 'lines' ? block.lines.map((line) => line.kind) : []));
    expect(kinds.lastIndexOf('remove')).toBeLessThan(kinds.indexOf('add'));
    expect(kinds).toHaveLength(1100);
  });

  it('shows identical texts as unchanged in one block of every line', () => {
    const diff = buildFileDiffPreview('a.txt', 'one\r\ntwo\n', 'one\ntwo');
    expect(diff).toEqual({
      path: 'a.txt', mode: 'unchanged', additions: 0, deletions: 0,
      blocks: [{ type: 'lines', lines: [{ kind: 'context', text: 'one', oldNumber: 1, newNumber: 1 }, { kind: 'context', text: 'two', oldNumber: 2, newNumber: 2 }] }],
    });
  });

  const summary = (blocks: ReturnType<typeof buildFileDiffPreview>['blocks']) =>
    blocks.map((block) => (block.type === 'skip' ? block.count : block.lines.map((l) => `${l.kind[0]}${l.oldNumber ?? '-'}:${l.newNumber ?? '-'}`)));

  it.each([
    ['a new file', null, 'a\nb\n', 'created', 2, 0, [['a-:1', 'a-:2']]],
    ['a removed file', 'a\nb\n', null, 'deleted', 0, 2, [['r1:-', 'r2:-']]],
    ['an empty file given content', '', 'a', 'updated', 1, 0, [['a-:1']]],
    ['a file emptied', 'a\r\n', '', 'updated', 0, 1, [['r1:-']]],
    ['an empty file left empty', '', '', 'unchanged', 0, 0, [[]]],
    ['a new empty file', null, '', 'created', 0, 0, [[]]],
  ])('%s', (_name, before, after, mode, additions, deletions, blocks) => {
    const diff = buildFileDiffPreview('f', before, after);
    expect(diff).toMatchObject({ mode, additions, deletions });
    expect(summary(diff.blocks)).toEqual(blocks);
  });

  it('numbers the lines and keeps two lines of context around a change', () => {
    const before = numbered('l', 10);
    const after = before.replace('l5\n', 'five\n');
    const diff = buildFileDiffPreview('f', before, after);
    expect(diff.blocks.map((block) => (block.type === 'skip' ? block.count : block.lines.map((l) => `${l.kind[0]}${l.oldNumber ?? '-'}:${l.newNumber ?? '-'}`)))).toEqual([
      3,
      ['c4:4', 'c5:5', 'r6:-', 'a-:6', 'c7:7', 'c8:8'],
      2,
    ]);
  });

  it('cuts a preview to six lines and counts the rest as hidden', () => {
    const diff = buildFileDiffPreview('f', numbered('l', 20), numbered('m', 3));
    const preview = previewFileDiffBlocks(diff.blocks);
    expect(preview.blocks).toHaveLength(1);
    expect(preview.blocks[0].type === 'lines' && preview.blocks[0].lines).toHaveLength(6);
    expect(preview.hiddenLines).toBe(17);
  });

  it.each([
    ['/etc/nginx/nginx.conf', 'nginx.conf'],
    ['/srv/dir/', 'dir'],
    ['/', '/'],
  ])('titles %s as %s', (path, title) => {
    expect(fileDiffTitle(path)).toBe(title);
  });
});
