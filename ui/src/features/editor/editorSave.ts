/** The window event that a pane header's Save button fires, followed by the pane id. */
export const EDITOR_SAVE_EVENT_PREFIX = 'vantrel:editor-save:';

/** Ctrl+S: "s" in either case with Control, without Shift, Alt or Meta. */
export function isSaveShortcut(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey'>): boolean {
  return (event.key === 's' || event.key === 'S') && event.ctrlKey && !event.shiftKey && !event.altKey && !event.metaKey;
}
