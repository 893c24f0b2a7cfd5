export type SaveChoice = 'save' | 'discard' | 'cancel';

/**
 * Asks "Save changes to <file>?" with Save, Discard and Cancel. Escape cancels, Enter saves.
 * Built straight into the document so that any close path can ask without a mounted component.
 */
export function askSaveChanges(fileName: string): Promise<SaveChoice> {
  return new Promise((resolve) => {
    const previousFocus = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const overlay = document.createElement('div');
    overlay.className = 'editor-save-prompt';
    overlay.setAttribute('role', 'dialog');
    overlay.setAttribute('aria-modal', 'true');
    const panel = document.createElement('div');
    panel.className = 'editor-save-prompt__panel';
    const message = document.createElement('div');
    message.className = 'editor-save-prompt__message';
    message.textContent = `Save changes to ${fileName}?`;
    overlay.setAttribute('aria-label', message.textContent);
    const actions = document.createElement('div');
    actions.className = 'editor-save-prompt__actions';
    panel.append(message, actions);
    overlay.append(panel);

    const close = (choice: SaveChoice) => {
      document.removeEventListener('keydown', onKey, true);
      overlay.remove();
      if (previousFocus?.isConnected) previousFocus.focus();
      resolve(choice);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' && event.key !== 'Enter') return;
      event.preventDefault();
      event.stopPropagation();
      close(event.key === 'Escape' ? 'cancel' : 'save');
    };
    const button = (label: string, choice: SaveChoice) => {
      const el = document.createElement('button');
      el.type = 'button';
      el.className = `editor-save-prompt__button editor-save-prompt__button--${choice}`;
      el.textContent = label;
      el.addEventListener('click', () => close(choice));
      actions.append(el);
      return el;
    };
    button('Cancel', 'cancel');
    button('Discard', 'discard');
    const save = button('Save', 'save');
    document.addEventListener('keydown', onKey, true);
    document.body.append(overlay);
    save.focus();
  });
}
