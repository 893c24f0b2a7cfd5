import { describe, expect, it } from 'vitest';
import { avatarLetter, chatFollowsNewMessages, guestAddress, startsGroup, typedJoinCode } from './panelRules';

describe('the collaboration panel and guest view rules', () => {
  it.each([
    ['ab12cdx', 'AB12CD'],
    ['ab12', 'AB12'],
    ['', ''],
  ])('the join field turns %j into %j', (typed, shown) => {
    expect(typedJoinCode(typed)).toBe(shown);
  });

  it.each([
    ['at the end', 400, true],
    ['60 px above the end', 340, true],
    ['61 px above the end', 339, false],
    ['scrolled to the top', 0, false],
  ])('a log %s follows new messages: %s', (_name, scrollTop, expected) => {
    expect(chatFollowsNewMessages({ scrollTop, clientHeight: 200, scrollHeight: 600 })).toBe(expected);
  });

  it.each([
    ['example.org', 'https://example.org'],
    ['  example.org/a?b=1  ', 'https://example.org/a?b=1'],
    ['http://intranet.local', 'http://intranet.local'],
    ['HTTPS://Example.org', 'HTTPS://Example.org'],
    ['about:blank', 'about:blank'],
    ['', null],
    ['   ', null],
    ['javascript:x', null],
    ['file:///etc/passwd', null],
    ['about:config', null],
    ['data:text/html,x', null],
    ['localhost:8080', 'https://localhost:8080'],
  ])('a guest submitting %j sends %j', (text, expected) => {
    expect(guestAddress(text)).toBe(expected);
  });

  it('gives the avatar letter and the chat groups', () => {
    expect([avatarLetter('bob'), avatarLetter('')]).toEqual(['B', '?']);
    const chat = ['ann', 'ann', 'bob', 'ann'].map((from, ts) => ({ from, text: 'x', ts }));
    expect(chat.map((_m, i) => startsGroup(chat, i))).toEqual([true, false, true, true]);
  });
});
