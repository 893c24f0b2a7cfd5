import { describe, expect, it } from 'vitest';
import {
  acceptableInput,
  closeOutcome,
  guestAcceptsBrowserUrl,
  hostAcceptsBrowserUrl,
  mergeChat,
  oneLeafLayout,
  ownWriteFlag,
  rejoinDelay,
  sharedKindFromLayout,
  writingGuest,
} from './collabRules';
import type { CollabMember } from './frames';

const members: CollabMember[] = [
  { connId: 'c-host', username: 'hana', role: 'host', canWrite: true },
  { connId: 'c-writer', username: 'gus', role: 'guest', canWrite: true },
  { connId: 'c-viewer', username: 'gus', role: 'guest', canWrite: false },
];

describe('collaboration rules', () => {
  it.each([
    ['a guest with the grant', 'c-writer', 'c-writer'],
    ['a guest without it', 'c-viewer', null],
    ['the host itself', 'c-host', null],
    ['a connection that left', 'c-gone', null],
    ['no sender', undefined, null],
  ])('a frame from %s may act: %s', (_name, from, expected) => {
    expect(writingGuest(members, from)?.connId ?? null).toBe(expected);
  });

  it.each([
    ['a guest connection of a user who also hosts', 'c-viewer', false],
    ['the writing connection', 'c-writer', true],
    ['a connection missing from the list', 'c-else', false],
    ['no known connection yet', null, false],
  ])('own write access for %s', (_name, connId, expected) => {
    expect(ownWriteFlag(members, connId)).toBe(expected);
  });

  it.each([
    ['ls\r', true],
    ['y'.repeat(64 * 1024), true],
    ['y'.repeat(64 * 1024 + 1), false],
    [42, false],
    [['ls'], false],
    [null, false],
  ])('keystrokes %#', (payload, expected) => {
    expect(acceptableInput(payload)).toBe(expected);
  });

  it.each([
    ['https://example.com/x', true, true],
    ['HTTP://example.com', true, true],
    ['about:blank', false, true],
    ['file:///etc/passwd', false, false],
    ['javascript:alert(1)', false, false],
    ['data:text/html,<b>x</b>', false, false],
    ['https://', false, false],
    ['vantrel://app/index.html', false, false],
  ])('the address %s: host %s, guest %s', (url, host, guest) => {
    expect(hostAcceptsBrowserUrl(url)).toBe(host);
    expect(guestAcceptsBrowserUrl(url)).toBe(guest);
  });

  it.each([
    [4001, '', 'revoked'],
    [1008, 'token_revoked', 'revoked'],
    [4008, '', 'too-many'],
    [1008, 'too_many_connections', 'too-many'],
    [1006, '', 'other'],
    [4000, 'auth_timeout', 'other'],
  ])('a close with %i %s', (code, reason, expected) => {
    expect(closeOutcome(code, reason)).toBe(expected);
  });

  it('rejoin delays double up to 8 s', () => {
    expect([0, 1, 2, 3, 4, 5, 6].map(rejoinDelay)).toEqual([500, 1000, 2000, 4000, 8000, 8000, 8000]);
  });

  it('an echo replaces the first pending copy of the same text and keeps its quote', () => {
    const quote = { from: 'gus', text: 'ready?' };
    const chat = [
      { from: 'hana', text: 'go', ts: 1, pending: true, replyTo: quote },
      { from: 'hana', text: 'go', ts: 2, pending: true },
    ];
    expect(mergeChat(chat, { from: 'hana', text: 'go', ts: 10 }, 'hana')).toEqual([{ from: 'hana', text: 'go', ts: 10, replyTo: quote }, chat[1]]);
    expect(mergeChat(chat, { from: 'gus', text: 'go', ts: 11 }, 'hana')).toHaveLength(3);
  });

  it.each([
    ['no layout', null, 'terminal'],
    ['one leaf', oneLeafLayout('p', 'sftp', 'files'), 'sftp'],
    ['one leaf without its entry', { tree: { type: 'leaf' as const, paneId: 'q' }, panes: {} }, 'terminal'],
    ['a split', { tree: { type: 'vertical' as const, top: { type: 'leaf' as const, paneId: 'a' }, bottom: { type: 'leaf' as const, paneId: 'b' } }, panes: {} }, 'workspace'],
  ])('the shared kind of %s', (_name, layout, expected) => {
    expect(sharedKindFromLayout(layout, 'terminal')).toBe(expected);
  });
});
