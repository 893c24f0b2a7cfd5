import { describe, expect, it } from 'vitest';
import { classifyTerminalKey, platformFromUserAgent, type KeyLike } from './terminalKeys';

const linux = platformFromUserAgent('Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15');
const mac = platformFromUserAgent('Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)');

function key(spec: string, type = 'keydown'): KeyLike {
  const parts = spec.split('+');
  const name = parts.pop()!;
  return {
    type,
    key: name,
    ctrlKey: parts.includes('Ctrl'),
    metaKey: parts.includes('Meta'),
    altKey: parts.includes('Alt'),
    shiftKey: parts.includes('Shift'),
  };
}

describe('classifyTerminalKey', () => {
  it.each([
    // Linux: the terminal's own keys take Control+Shift; plain Control keys reach the shell.
    [linux, 'Ctrl+Shift+C', true, 'copy'],
    [linux, 'Ctrl+Shift+C', false, 'copy'],
    [linux, 'Ctrl+Shift+V', false, 'paste'],
    [linux, 'Ctrl+Shift+F', false, 'find'],
    [linux, 'Ctrl+Shift+P', false, 'app-shortcut'],
    [linux, 'Ctrl+c', true, 'terminal'],
    [linux, 'Ctrl+v', false, 'terminal'],
    [linux, 'Ctrl+f', false, 'terminal'],
    [linux, 'Ctrl+w', false, 'terminal'],
    [linux, 'Ctrl+Alt+Shift+C', true, 'terminal'],
    [linux, 'Meta+v', false, 'terminal'],
    // macOS: Command copies and pastes; Command or Control finds.
    [mac, 'Meta+c', true, 'copy'],
    [mac, 'Meta+c', false, 'terminal'],
    [mac, 'Meta+v', false, 'paste'],
    [mac, 'Ctrl+f', false, 'find'],
    [mac, 'Meta+f', false, 'find'],
    [mac, 'Meta+Shift+P', false, 'app-shortcut'],
    [mac, 'Ctrl+c', true, 'terminal'],
  ] as const)('%# %s (selection %s) is %s', (platform, spec, selection, action) => {
    expect(classifyTerminalKey(key(spec), platform, 'del', selection)).toBe(action);
  });

  it.each([
    ['Backspace', 'bs', 'backspace-bs'],
    ['Backspace', 'del', 'terminal'],
    ['Shift+Backspace', 'bs', 'terminal'],
    ['Alt+Backspace', 'bs', 'terminal'],
  ] as const)('%s with %s is %s', (spec, backspace, action) => {
    expect(classifyTerminalKey(key(spec), linux, backspace, false)).toBe(action);
  });

  it('leaves every event but key-down to the terminal', () => {
    expect(classifyTerminalKey(key('Ctrl+Shift+V', 'keyup'), linux, 'del', false)).toBe('terminal');
  });
});
