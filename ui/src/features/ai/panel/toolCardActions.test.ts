import { describe, expect, it } from 'vitest';
import { homePaneInitial, type PaneRuntime } from '../../../model/paneRecords';
import type { DisplayMsg, FileDiffPreview, ToolDisplayMsg } from '../../../types/aiConversation';
import { diffOpenTarget, markCardUndone, sessionHostId, undoOffered } from './toolCardActions';

const card = (patch: Partial<ToolDisplayMsg> = {}): ToolDisplayMsg => ({
  id: 'card-1',
  kind: 'tool',
  command: 'write_file /srv/app.conf',
  output: 'The file /srv/app.conf has been updated successfully.',
  status: 'approved',
  sessionId: 'ssh-1',
  undoSnapshot: { path: '/srv/app.conf', content: 'port = 80\n' },
  ...patch,
});

describe('when a card offers the undo of its write', () => {
  it.each([
    ['an approved write over a file that existed', {}, false, true],
    ['an approved write over an empty file', { undoSnapshot: { path: '/srv/app.conf', content: '' } }, false, true],
    ['a write that created the file', { undoSnapshot: { path: '/srv/app.conf', content: null } }, false, false],
    ['a card without a snapshot', { undoSnapshot: undefined }, false, false],
    ['a cancelled write', { status: 'cancelled' }, false, false],
    ['a write that failed its check, snapshot kept', { status: 'error' }, false, false],
    ['a card without a session', { sessionId: null }, false, false],
    ['a card with no session field', { sessionId: undefined }, false, false],
    ['a card already undone', { undone: true }, false, false],
    ['a card without an id to carry the mark', { id: undefined }, false, false],
    ['an approved write while a turn runs', {}, true, false],
  ] as const)('%s', (_, patch, turnRunning, offered) => {
    expect(undoOffered(card(patch), turnRunning)).toBe(offered);
  });
});

const pane = (patch: Partial<PaneRuntime>): PaneRuntime => ({ ...homePaneInitial, kind: 'terminal', status: 'connected', ...patch });
const panes = {
  home: homePaneInitial,
  a: pane({ hostId: 'host-a', sessionId: 'ssh-1' }),
  b: pane({ hostId: null, sessionId: 'ssh-orphan' }),
  c: pane({ hostId: 'host-c', sessionId: 'ssh-3', kind: 'sftp' }),
};

describe('the host of a card session', () => {
  it.each([
    ['a terminal pane holding it', 'ssh-1', 'host-a'],
    ['a file browser holding it', 'ssh-3', 'host-c'],
    ['a pane without a host', 'ssh-orphan', null],
    ['no pane holding it', 'ssh-gone', null],
    ['no session', null, null],
  ] as const)('%s', (_, sessionId, hostId) => {
    expect(sessionHostId(panes, sessionId)).toBe(hostId);
  });
});

const diff = (mode: FileDiffPreview['mode']): FileDiffPreview => ({ path: '/srv/app.conf', mode, additions: 1, deletions: 1, blocks: [] });

describe('where a click on the diff opens the file', () => {
  it.each([
    ['an edited file on a host', diff('updated'), 'host-a', { hostId: 'host-a', editorPath: '/srv/app.conf' }],
    ['a new file on a host', diff('created'), 'host-a', { hostId: 'host-a', editorPath: '/srv/app.conf' }],
    ['a file written unchanged', diff('unchanged'), 'host-a', { hostId: 'host-a', editorPath: '/srv/app.conf' }],
    ['a deleted file', diff('deleted'), 'host-a', null],
    ['a session on no host', diff('updated'), null, null],
    ['a card without a diff', undefined, 'host-a', null],
  ] as const)('%s', (_, fileDiff, hostId, target) => {
    expect(diffOpenTarget(card({ fileDiff }), hostId)).toEqual(target);
  });
});

describe('the undone mark', () => {
  it('lands on the card of that id alone and leaves the others as they were', () => {
    const other = card({ id: 'card-2' });
    const reply: DisplayMsg = { id: 'card-1', kind: 'assistant', content: 'same id, not a card' };
    const marked = markCardUndone([card(), other, reply], 'card-1');
    expect(marked).toEqual([{ ...card(), undone: true }, other, reply]);
    expect(marked[1]).toBe(other);
  });
});
