import type { BackspaceKey } from '../../model/terminalPreferences';

export type TerminalKeyAction = 'backspace-bs' | 'app-shortcut' | 'copy' | 'paste' | 'find' | 'terminal';

export interface KeyLike {
  type: string;
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export interface Platform {
  mac: boolean;
}

export function platformFromUserAgent(userAgent: string): Platform {
  return { mac: /Mac|Macintosh/.test(userAgent) };
}

function letter(event: KeyLike): string {
  return event.key.length === 1 ? event.key.toLowerCase() : '';
}

/**
 * What the terminal does with a key before xterm sees it. Elsewhere than macOS the terminal's own
 * copy, paste and find take Control+Shift, so that every plain Control key reaches the shell.
 */
export function classifyTerminalKey(
  event: KeyLike,
  platform: Platform,
  backspaceKey: BackspaceKey,
  hasSelection: boolean,
): TerminalKeyAction {
  if (event.type !== 'keydown') return 'terminal';
  const { ctrlKey: ctrl, metaKey: meta, altKey: alt, shiftKey: shift } = event;
  const key = letter(event);
  if (event.key === 'Backspace' && !ctrl && !meta && !alt && !shift) {
    return backspaceKey === 'bs' ? 'backspace-bs' : 'terminal';
  }
  const primary = platform.mac ? meta && !ctrl : ctrl && !meta;
  if (primary && shift && !alt && key === 'p') return 'app-shortcut';
  if (platform.mac) {
    const command = meta && !ctrl && !alt && !shift;
    if (command && key === 'c') return hasSelection ? 'copy' : 'terminal';
    if (command && key === 'v') return 'paste';
    if ((meta || ctrl) && !alt && !shift && key === 'f') return 'find';
    return 'terminal';
  }
  const controlShift = ctrl && shift && !meta && !alt;
  // Without a selection Control+Shift+C copies nothing; passed on, it would reach the shell as ^C.
  if (controlShift && key === 'c') return 'copy';
  if (controlShift && key === 'v') return 'paste';
  if (controlShift && key === 'f') return 'find';
  return 'terminal';
}
