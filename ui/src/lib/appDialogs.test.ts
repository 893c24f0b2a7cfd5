import { afterEach, describe, expect, it } from 'vitest';
import { appAlert, appConfirm, appPrompt } from './appDialogs';

function dialog(): HTMLElement {
  const el = document.querySelector<HTMLElement>('[role="dialog"]');
  if (!el) throw new Error('no dialog shown');
  return el;
}

function button(label: string): HTMLButtonElement {
  const found = Array.from(dialog().querySelectorAll('button')).find((b) => b.textContent === label);
  if (!found) throw new Error(`no button ${label}`);
  return found;
}

function press(key: string, target: EventTarget = document.activeElement ?? document.body): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event;
}

describe('app dialogs', () => {
  afterEach(() => document.body.replaceChildren());

  it.each([
    ['Enter on OK confirms', 'Enter', null, true],
    ['Escape cancels', 'Escape', null, false],
    ['Enter with the focus on Cancel cancels', 'Enter', 'Cancel', false],
  ])('appConfirm: %s', async (_case, key, focusLabel, expected) => {
    const answer = appConfirm('Delete host "web"?', { danger: true, okLabel: 'Delete' });
    if (focusLabel) button(focusLabel).focus();
    expect(document.activeElement?.textContent).toBe(focusLabel ?? 'Delete');
    const event = press(key);
    expect(event.defaultPrevented).toBe(true);
    await expect(answer).resolves.toBe(expected);
    expect(document.querySelector('[role="dialog"]')).toBeNull();
  });

  it('runs its key handler before the focused element sees the key', async () => {
    const terminal = document.createElement('textarea');
    document.body.appendChild(terminal);
    let terminalSaw = false;
    terminal.addEventListener('keydown', () => (terminalSaw = true));
    const answer = appConfirm('Sure?');
    press('Enter', terminal);
    await expect(answer).resolves.toBe(true);
    expect(terminalSaw).toBe(false);
  });

  it('appPrompt opens with the default selected and answers the text, empty text or null', async () => {
    const first = appPrompt('Rename tab', 'build');
    const field = dialog().querySelector('input') as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 5]);
    field.value = 'deploy';
    press('Enter');
    await expect(first).resolves.toBe('deploy');

    const second = appPrompt('Rename tab', 'build');
    (dialog().querySelector('input') as HTMLInputElement).value = '';
    button('OK').click();
    await expect(second).resolves.toBe('');

    const third = appPrompt('Rename tab', 'build');
    press('Escape');
    await expect(third).resolves.toBeNull();
  });

  it('closes on a press outside the panel, not on the panel', async () => {
    const answer = appConfirm('Sure?', { title: 'Close tab' });
    const overlay = dialog();
    const panel = overlay.firstElementChild as HTMLElement;
    panel.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(document.querySelector('[role="dialog"]')).not.toBeNull();
    overlay.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    await expect(answer).resolves.toBe(false);
  });

  it('gives the focus back to the element that had it', async () => {
    const terminal = document.createElement('textarea');
    document.body.appendChild(terminal);
    terminal.focus();
    const closed = appAlert('Connection timed out after 15 seconds', { title: 'SSH' });
    expect(document.activeElement?.textContent).toBe('OK');
    expect(dialog().textContent).toContain('SSH');
    press('Escape');
    await closed;
    expect(document.activeElement).toBe(terminal);
    expect(document.querySelector('[role="dialog"]')).toBeNull();
  });

  it('alert has only OK; confirm and prompt label their buttons', () => {
    void appAlert('a');
    expect(Array.from(dialog().querySelectorAll('button')).map((b) => b.textContent)).toEqual(['OK']);
    document.body.replaceChildren();
    void appConfirm('b', { cancelLabel: 'Keep' });
    expect(Array.from(dialog().querySelectorAll('button')).map((b) => b.textContent)).toEqual(['Keep', 'Confirm']);
  });
});
