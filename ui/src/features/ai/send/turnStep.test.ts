import { describe, expect, it } from 'vitest';
import type { DisplayMsg, ToolDisplayMsg } from '../../../types/aiConversation';
import { dropTrailingEmptyAssistant, mergeRichCards } from './turnStep';

const card = (toolCallId: string, extra: Partial<ToolDisplayMsg> = {}): ToolDisplayMsg => ({ kind: 'tool', command: `Write /srv/${toolCallId}`, output: 'ok', status: 'approved', toolCallId, ...extra });

describe('mergeRichCards', () => {
  it.each<[string, Partial<ToolDisplayMsg>, boolean]>([
    ['a diff', { fileDiff: { path: '/srv/a', mode: 'updated', additions: 1, deletions: 0, blocks: [] } }, true],
    ['an undo snapshot', { undoSnapshot: { path: '/srv/a', content: 'old' } }, true],
    ['a session', { sessionId: 's-1' }, true],
    ['nothing more', { output: 'shown' }, false],
  ])('takes the shown card of the same call when it carries %s', (_, extra, replaced) => {
    const shown: DisplayMsg[] = [card('a', extra)];
    const merged = mergeRichCards([{ kind: 'assistant', content: 'x' }, card('a'), card('b')], shown);
    expect(merged[1]).toEqual(replaced ? shown[0] : card('a'));
    expect(merged[2]).toEqual(card('b'));
  });
});

describe('dropTrailingEmptyAssistant', () => {
  it.each([
    ['an empty reply goes', [{ kind: 'user', content: 'q' }, { kind: 'assistant', content: '' }], 1],
    ['a reply with text stays', [{ kind: 'assistant', content: 'a' }], 1],
    ['a reply with tool calls stays', [{ kind: 'assistant', content: '', toolCalls: [{ id: 'c', name: 'ls', input: {} }] }], 1],
    ['an empty list stays empty', [], 0],
  ] as const)('%s', (_, list, length) => {
    expect(dropTrailingEmptyAssistant(list as unknown as DisplayMsg[])).toHaveLength(length);
  });
});
