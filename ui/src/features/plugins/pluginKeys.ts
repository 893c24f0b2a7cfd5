// The plugins' own window keys (Linux: Control in place of Command).
type Key = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>;

const primary = (e: Key) => e.ctrlKey || e.metaKey;

/** Ctrl+Shift+L: hide or show the floating panels. */
export function isHidePanelsKey(e: Key): boolean {
  return primary(e) && e.shiftKey && !e.altKey && (e.key.toLowerCase() === 'l' || e.code === 'KeyL');
}

/** Ctrl+Alt+P: open or close the plugin switchboard (plain Ctrl+P stays with the terminal). */
export function isSwitchboardKey(e: Key): boolean {
  return primary(e) && e.altKey && !e.shiftKey && (e.key.toLowerCase() === 'p' || e.code === 'KeyP');
}
