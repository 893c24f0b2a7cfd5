import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { matchShortcut, windowKeyTakenByField, type ShortcutAction, type ShortcutKey } from './shortcutRules';

type Mods = 'ctrl' | 'shift' | 'alt' | 'meta';

let plain: HTMLElement;
let field: HTMLInputElement;
let editable: HTMLElement;
let terminalArea: HTMLTextAreaElement;

beforeEach(() => {
  document.body.innerHTML = `
    <div id="plain" tabindex="0"></div>
    <input id="field" />
    <div id="editable" contenteditable="true"></div>
    <div class="xterm"><textarea id="terminal"></textarea></div>`;
  plain = document.getElementById('plain')!;
  field = document.getElementById('field') as HTMLInputElement;
  editable = document.getElementById('editable')!;
  // jsdom has no layout: mark the content-editable element as the browser would.
  Object.defineProperty(editable, 'isContentEditable', { value: true });
  terminalArea = document.getElementById('terminal') as HTMLTextAreaElement;
});
afterEach(() => {
  document.body.innerHTML = '';
});

function press(key: string, mods: Mods[], target: EventTarget, { code = '', repeat = false } = {}): ShortcutKey {
  return { key, code, ctrlKey: mods.includes('ctrl'), shiftKey: mods.includes('shift'), altKey: mods.includes('alt'), metaKey: mods.includes('meta'), repeat, target };
}

// key, modifiers, code, action outside a field (inside the terminal too), action in a text field
const TABLE: [string, Mods[], string, ShortcutAction | null, ShortcutAction | null][] = [
  ['W', ['ctrl', 'shift'], 'KeyW', 'closeFocusedTab', null],
  ['w', ['ctrl'], 'KeyW', null, null],
  ['T', ['ctrl', 'shift'], 'KeyT', 'openNewTabPicker', null],
  ['t', ['ctrl'], 'KeyT', null, null],
  ['?', ['ctrl', 'shift'], 'Slash', 'toggleSidebar', null],
  ['/', ['ctrl'], 'Slash', null, null],
  ['r', ['ctrl', 'alt'], 'KeyR', 'toggleSplitOrientation', null],
  ['r', ['ctrl'], 'KeyR', null, null],
  [',', ['ctrl'], 'Comma', 'openSettingsTab', null],
  ['<', ['ctrl', 'shift'], 'Comma', null, null],
  ['P', ['ctrl', 'shift'], 'KeyP', 'openPluginSettings', null],
  ['p', ['ctrl'], 'KeyP', null, null],
  ['a', ['ctrl', 'alt'], 'KeyA', 'toggleAiPanel', null],
  ['c', ['ctrl', 'alt'], 'KeyC', 'toggleCollabPanel', null],
  ['C', ['ctrl', 'shift'], 'KeyC', null, null],
  ['Tab', ['ctrl'], 'Tab', 'cycleNext', 'cycleNext'],
  ['Tab', ['ctrl', 'shift'], 'Tab', 'cyclePrev', 'cyclePrev'],
  ['Tab', ['ctrl', 'alt'], 'Tab', null, null],
  ['Tab', [], 'Tab', null, null],
  ['W', ['ctrl', 'shift', 'meta'], 'KeyW', null, null],
  ['W', ['ctrl', 'shift', 'alt'], 'KeyW', null, null],
];

describe('the shortcut table', () => {
  it.each(TABLE)('%s with %j: %s outside a field, %s in one', (key, mods, code, outside, inField) => {
    expect(matchShortcut(press(key, mods, plain, { code }))).toBe(outside);
    expect(matchShortcut(press(key, mods, terminalArea, { code }))).toBe(outside);
    expect(matchShortcut(press(key, mods, field, { code }))).toBe(inField);
    expect(matchShortcut(press(key, mods, editable, { code }))).toBe(inField);
  });

  it('acts once while close or Control+Tab is held; their repeats are swallowed', () => {
    expect(matchShortcut(press('W', ['ctrl', 'shift'], terminalArea, { repeat: true }))).toBe('swallow');
    expect(matchShortcut(press('Tab', ['ctrl'], plain, { repeat: true }))).toBe('swallow');
    expect(matchShortcut(press('Tab', ['ctrl', 'shift'], field, { repeat: true }))).toBe('swallow');
    // Other keys act on every repeat, as a held key does.
    expect(matchShortcut(press('?', ['ctrl', 'shift'], plain, { code: 'Slash', repeat: true }))).toBe('toggleSidebar');
  });

  it('matches letters in either case', () => {
    expect(matchShortcut(press('w', ['ctrl', 'shift'], plain))).toBe('closeFocusedTab');
    expect(matchShortcut(press('R', ['ctrl', 'alt'], plain))).toBe('toggleSplitOrientation');
  });
});

describe('a field that hands a shortcut on', () => {
  it.each([
    ['the action it names', 'a', 'KeyA', 'toggleAiPanel'],
    ['another exempt action', 'W', 'KeyW', null],
  ] as const)('%s: %s', (_, key, code, expected) => {
    document.body.insertAdjacentHTML('beforeend', '<div data-window-shortcut="toggleAiPanel"><textarea id="composer"></textarea></div>');
    const composer = document.getElementById('composer')!;
    const mods: Mods[] = key === 'a' ? ['ctrl', 'alt'] : ['ctrl', 'shift'];
    expect(matchShortcut(press(key, mods, composer, { code }))).toBe(expected);
  });
});

describe('the close-tab key the window caught', () => {
  // Where the page's keyboard is, whether the page has it, and whether a field keeps the key.
  it.each([
    ['a text field', () => field, true, true],
    ['a content-editable element', () => editable, true, true],
    ["the terminal's input", () => terminalArea, true, false],
    ['a plain element', () => plain, true, false],
    ['a text field, with a child browser view holding the keyboard', () => field, false, false],
  ] as const)('%s: taken by the field %#', (_, element, pageHasFocus, taken) => {
    expect(windowKeyTakenByField({ hasFocus: () => pageHasFocus, activeElement: element() })).toBe(taken);
  });
});
