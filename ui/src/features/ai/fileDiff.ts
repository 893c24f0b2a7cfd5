import type { FileDiffBlock, FileDiffLine, FileDiffPreview } from '../../types/aiConversation';

const MAX_LCS_CELLS = 250000;
const CONTEXT_RADIUS = 2;

function linesOf(text: string | null): string[] {
  if (!text) return [];
  const lines = text.replace(/\r\n/g, '\n').split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  return lines;
}

type Edit = { kind: FileDiffLine['kind']; text: string };

function diffMiddle(before: string[], after: string[]): Edit[] {
  const removed = (text: string): Edit => ({ kind: 'remove', text });
  const added = (text: string): Edit => ({ kind: 'add', text });
  if (before.length === 0 || after.length === 0 || before.length * after.length > MAX_LCS_CELLS) return [...before.map(removed), ...after.map(added)];
  const width = after.length + 1;
  // lcs[i * width + j]: the longest common subsequence of before[i..] and after[j..].
  const lcs = new Uint32Array((before.length + 1) * width);
  for (let i = before.length - 1; i >= 0; i--) {
    for (let j = after.length - 1; j >= 0; j--) {
      lcs[i * width + j] = before[i] === after[j] ? lcs[(i + 1) * width + j + 1] + 1 : Math.max(lcs[(i + 1) * width + j], lcs[i * width + j + 1]);
    }
  }
  const edits: Edit[] = [];
  let i = 0;
  let j = 0;
  while (i < before.length && j < after.length) {
    if (before[i] === after[j]) {
      edits.push({ kind: 'context', text: before[i] });
      i++;
      j++;
    } else if (lcs[(i + 1) * width + j] >= lcs[i * width + j + 1]) {
      edits.push(removed(before[i++]));
    } else {
      edits.push(added(after[j++]));
    }
  }
  return [...edits, ...before.slice(i).map(removed), ...after.slice(j).map(added)];
}

function numbered(edits: Edit[]): FileDiffLine[] {
  let oldNumber = 1;
  let newNumber = 1;
  return edits.map(({ kind, text }) => {
    if (kind === 'context') return { kind, text, oldNumber: oldNumber++, newNumber: newNumber++ };
    if (kind === 'remove') return { kind, text, oldNumber: oldNumber++, newNumber: null };
    return { kind, text, oldNumber: null, newNumber: newNumber++ };
  });
}

function collapsed(lines: FileDiffLine[]): FileDiffBlock[] {
  if (!lines.some((line) => line.kind !== 'context')) return [{ type: 'lines', lines }];
  const shown = lines.map(() => false);
  lines.forEach((line, index) => {
    if (line.kind === 'context') return;
    for (let k = Math.max(0, index - CONTEXT_RADIUS); k <= Math.min(lines.length - 1, index + CONTEXT_RADIUS); k++) shown[k] = true;
  });
  const blocks: FileDiffBlock[] = [];
  lines.forEach((line, index) => {
    const last = blocks[blocks.length - 1];
    if (shown[index]) {
      if (last?.type === 'lines') last.lines.push(line);
      else blocks.push({ type: 'lines', lines: [line] });
    } else if (last?.type === 'skip') {
      last.count++;
    } else {
      blocks.push({ type: 'skip', count: 1 });
    }
  });
  return blocks;
}

/** The line diff of a file write: either side may be null (a new or a removed file). */
export function buildFileDiffPreview(path: string, previous: string | null, next: string | null): FileDiffPreview {
  const before = linesOf(previous);
  const after = linesOf(next);
  // With one side empty (a new or a removed file, the common large write) every line is added or
  // removed, in one block: made at once, without the copies of the general path.
  if (before.length === 0 || after.length === 0) {
    const lines: FileDiffLine[] = before.length
      ? before.map((text, i) => ({ kind: 'remove', text, oldNumber: i + 1, newNumber: null }))
      : after.map((text, i) => ({ kind: 'add', text, oldNumber: null, newNumber: i + 1 }));
    const mode = next === null ? 'deleted' : previous === null ? 'created' : lines.length === 0 ? 'unchanged' : 'updated';
    return { path, mode, additions: after.length, deletions: before.length, blocks: [{ type: 'lines', lines }] };
  }
  let prefix = 0;
  while (prefix < before.length && prefix < after.length && before[prefix] === after[prefix]) prefix++;
  let suffix = 0;
  while (suffix < before.length - prefix && suffix < after.length - prefix && before[before.length - 1 - suffix] === after[after.length - 1 - suffix]) suffix++;
  const context = (text: string): Edit => ({ kind: 'context', text });
  const edits = [
    ...before.slice(0, prefix).map(context),
    ...diffMiddle(before.slice(prefix, before.length - suffix), after.slice(prefix, after.length - suffix)),
    ...before.slice(before.length - suffix).map(context),
  ];
  const lines = numbered(edits);
  const additions = lines.filter((line) => line.kind === 'add').length;
  const deletions = lines.filter((line) => line.kind === 'remove').length;
  const mode = next === null ? 'deleted' : previous === null ? 'created' : additions + deletions === 0 ? 'unchanged' : 'updated';
  return { path, mode, additions, deletions, blocks: collapsed(lines) };
}

/** The first `maxLines` lines of the blocks; what lies beyond is counted in `hiddenLines`. */
export function previewFileDiffBlocks(blocks: FileDiffBlock[], maxLines = 6): { blocks: FileDiffBlock[]; hiddenLines: number } {
  const out: FileDiffBlock[] = [];
  let shown = 0;
  let hiddenLines = 0;
  for (const block of blocks) {
    if (block.type === 'skip') {
      if (shown < maxLines) out.push(block);
      else hiddenLines += block.count;
      continue;
    }
    const room = Math.max(0, maxLines - shown);
    if (room > 0) out.push({ type: 'lines', lines: block.lines.slice(0, room) });
    shown += Math.min(room, block.lines.length);
    hiddenLines += Math.max(0, block.lines.length - room);
  }
  return { blocks: out, hiddenLines };
}

export function fileDiffTitle(path: string): string {
  return path.split('/').filter(Boolean).pop() ?? path;
}
