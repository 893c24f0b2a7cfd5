import { describe, expect, it } from 'vitest';
import { MAX_PLUGIN_MESSAGE_CHARS } from './plainData';
import { readFrameMessage } from './pluginHost';

describe('messages from a plugin frame', () => {
  const cyclic: Record<string, unknown> = { type: 'call', method: 'on', args: [] };
  cyclic.self = cyclic;

  it.each<[string, unknown]>([
    ['a text', 'call'],
    ['null', null],
    ['an array', [{ type: 'call' }]],
    ['an unknown type', { type: 'eval', code: '1' }],
    ['an unknown method', { type: 'call', method: 'window.api', args: [] }],
    ['args that are not a list', { type: 'call', method: 'on', args: 'x' }],
    ['a fractional id', { type: 'call', method: 'ssh.exec', args: ['h', 'ls'], id: 1.5 }],
    ['a failure without a text', { type: 'failed', message: 3 }],
    ['a date inside', { type: 'call', method: 'notify.info', args: [new Date(0)] }],
    ['a map inside', { type: 'call', method: 'ui.showPanel', args: [new Map()] }],
    ['a typed array inside', { type: 'call', method: 'ui.showPanel', args: [new Uint8Array(4)] }],
    ['an infinite number', { type: 'call', method: 'ui.showPanel', args: [{ progress: Infinity }] }],
    ['an object of another class', { type: 'call', method: 'on', args: [new (class Named {})()] }],
    ['a cycle', cyclic],
    ['an oversized message', { type: 'call', method: 'notify.info', args: ['x'.repeat(MAX_PLUGIN_MESSAGE_CHARS)] }],
    ['nesting too deep', { type: 'call', method: 'ui.showPanel', args: [JSON.parse('['.repeat(40) + ']'.repeat(40))] }],
  ])('drops %s', (_name, data) => {
    expect(readFrameMessage(data)).toBeNull();
  });

  it.each<[string, unknown, unknown]>([
    ['a call without reply', { type: 'call', method: 'notify.info', args: ['hi'], extra: true }, { type: 'call', method: 'notify.info', args: ['hi'] }],
    ['a call with reply', { type: 'call', method: 'ssh.exec', args: ['h', 'ls'], id: 4 }, { type: 'call', method: 'ssh.exec', args: ['h', 'ls'], id: 4 }],
    ['the end of setup', { type: 'started' }, { type: 'started' }],
    ['a failure', { type: 'failed', message: 'SyntaxError: x' }, { type: 'failed', message: 'SyntaxError: x' }],
    ['a null-prototype record', Object.assign(Object.create(null), { type: 'started' }), { type: 'started' }],
  ])('takes %s', (_name, data, expected) => {
    expect(readFrameMessage(data)).toEqual(expected);
  });
});
