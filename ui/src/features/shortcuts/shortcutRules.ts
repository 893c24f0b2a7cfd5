/** What a matched key does; `swallow` stops the key and does nothing (a key repeat of a one-shot key). */
export type ShortcutAction =
  | 'closeFocusedTab'
  | 'openNewTabPicker'
  | 'toggleSidebar'
  | 'toggleSplitOrientation'
  | 'openSettingsTab'
  | 'openPluginSettings'
  | 'toggleAiPanel'
  | 'toggleCollabPanel'
  | 'cycleNext'
  | 'cyclePrev'
  | 'swallow';

/** The parts of a key event the rules read. */
export interface ShortcutKey {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  repeat: boolean;
  target: EventTarget | null;
}

interface Rule {
  matches(key: ShortcutKey): boolean;
  action: ShortcutAction;
  /** Whether the key is left to a focused text field (except the terminal's own). */
  textFieldExempt: boolean;
  /** Whether holding the key acts once only. */
  once?: boolean;
}

const letter = (key: ShortcutKey, value: string) => key.key.toLowerCase() === value;
// Control without Super; Shift and Alt as each rule says. Shortcuts that would take a key that
// shells and editors need use Control+Shift, so the terminal keeps every plain Control key.
const ctrl = (key: ShortcutKey, { shift, alt }: { shift: boolean; alt: boolean }) =>
  key.ctrlKey && !key.metaKey && key.shiftKey === shift && key.altKey === alt;

const RULES: readonly Rule[] = [
  { matches: (k) => ctrl(k, { shift: true, alt: false }) && letter(k, 'w'), action: 'closeFocusedTab', textFieldExempt: true, once: true },
  { matches: (k) => ctrl(k, { shift: true, alt: false }) && letter(k, 't'), action: 'openNewTabPicker', textFieldExempt: true },
  {
    matches: (k) => ctrl(k, { shift: true, alt: false }) && (k.code === 'Slash' || k.key === '/' || k.key === '?'),
    action: 'toggleSidebar',
    textFieldExempt: true,
  },
  { matches: (k) => ctrl(k, { shift: false, alt: true }) && (letter(k, 'r') || k.code === 'KeyR'), action: 'toggleSplitOrientation', textFieldExempt: true },
  { matches: (k) => ctrl(k, { shift: false, alt: false }) && k.key === ',', action: 'openSettingsTab', textFieldExempt: true },
  { matches: (k) => ctrl(k, { shift: true, alt: false }) && letter(k, 'p'), action: 'openPluginSettings', textFieldExempt: true },
  { matches: (k) => ctrl(k, { shift: false, alt: true }) && (letter(k, 'a') || k.code === 'KeyA'), action: 'toggleAiPanel', textFieldExempt: true },
  { matches: (k) => ctrl(k, { shift: false, alt: true }) && (letter(k, 'c') || k.code === 'KeyC'), action: 'toggleCollabPanel', textFieldExempt: true },
  { matches: (k) => k.ctrlKey && !k.metaKey && !k.altKey && !k.shiftKey && (k.key === 'Tab' || k.code === 'Tab'), action: 'cycleNext', textFieldExempt: false, once: true },
  { matches: (k) => k.ctrlKey && !k.metaKey && !k.altKey && k.shiftKey && (k.key === 'Tab' || k.code === 'Tab'), action: 'cyclePrev', textFieldExempt: false, once: true },
];

/** A text field of the page, but not the terminal's hidden text area. */
export function isTextFieldTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest('.xterm')) return false;
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  return target.matches('input, textarea, select');
}

/**
 * The window catches the close-tab key before the page sees it. It is still a text field's when
 * this page has the keyboard there; with a child browser view focused, the page has not.
 */
export function windowKeyTakenByField(page: Pick<Document, 'hasFocus' | 'activeElement'>): boolean {
  return page.hasFocus() && isTextFieldTarget(page.activeElement);
}

/** A field may hand one window shortcut on (`data-window-shortcut`), such as the panel that owns it closing. */
const fieldLetsThrough = (target: EventTarget | null, action: ShortcutAction) => target instanceof Element && target.closest(`[data-window-shortcut~="${action}"]`) !== null;

/** The shortcut a key press is, or null when the key is not one of ours and goes on to its target. */
export function matchShortcut(key: ShortcutKey): ShortcutAction | null {
  const rule = RULES.find((r) => r.matches(key));
  if (!rule) return null;
  if (rule.textFieldExempt && isTextFieldTarget(key.target) && !fieldLetsThrough(key.target, rule.action)) return null;
  return key.repeat && rule.once ? 'swallow' : rule.action;
}
