import { describe, expect, it } from 'vitest';
import { isSaveShortcut } from './editorSave';
import { problemList } from './problems';
import { workerKindForLabel } from './workerRouting';

describe('worker routing', () => {
  it.each([
    ['json', 'json'], ['css', 'css'], ['scss', 'css'], ['less', 'css'], ['html', 'html'], ['handlebars', 'html'],
    ['razor', 'html'], ['typescript', 'typescript'], ['javascript', 'typescript'], ['editorWorkerService', 'editor'], ['yaml', 'editor'],
  ])('%s runs in the %s worker', (label, kind) => {
    expect(workerKindForLabel(label)).toBe(kind);
  });
});

describe('problems list', () => {
  it('keeps the first 8 markers and counts their severities', () => {
    const markers = [8, 4, 2, 1, 8, 8, 4, 8, 8].map((severity, i) => ({ severity, message: `m${i}`, startLineNumber: i + 1, startColumn: 3 }));
    const { items, counts } = problemList(markers);
    expect(items).toHaveLength(8);
    expect(items[0]).toEqual({ severity: 'error', message: 'm0', lineNumber: 1, startColumn: 3 });
    expect(items.slice(1, 4).map((item) => item.severity)).toEqual(['warning', 'info', 'info']);
    expect(counts).toEqual({ error: 4, warning: 2, info: 2 });
  });
});

describe('save shortcut', () => {
  const key = (fields: Partial<KeyboardEvent>) => ({ key: 's', ctrlKey: true, shiftKey: false, altKey: false, metaKey: false, ...fields });
  it.each([
    [key({}), true],
    [key({ key: 'S' }), true],
    [key({ shiftKey: true }), false],
    [key({ altKey: true }), false],
    [key({ ctrlKey: false }), false],
    [key({ ctrlKey: false, metaKey: true }), false],
    [key({ key: 'd' }), false],
  ])('%o saves: %s', (event, saves) => {
    expect(isSaveShortcut(event)).toBe(saves);
  });
});
