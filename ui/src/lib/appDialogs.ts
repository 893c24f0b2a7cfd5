export interface AppDialogOptions {
  title?: string;
  okLabel?: string;
  cancelLabel?: string;
  danger?: boolean;
}

type DialogKind = 'alert' | 'confirm' | 'prompt';

const OVERLAY_STYLE: Partial<CSSStyleDeclaration> = {
  position: 'fixed',
  inset: '0',
  zIndex: '100000',
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  background: 'rgba(0, 0, 0, 0.55)',
  backdropFilter: 'blur(2px)',
};

const PANEL_STYLE: Partial<CSSStyleDeclaration> = {
  minWidth: '300px',
  maxWidth: '440px',
  padding: '20px',
  borderRadius: '16px',
  background: 'var(--bg4, #181a1d)',
  color: 'var(--text, #e8e8e8)',
  fontFamily: "var(--sans, system-ui, -apple-system, 'Segoe UI', Roboto, sans-serif)",
  border: '1px solid rgba(255, 255, 255, 0.08)',
  boxShadow: '0 24px 64px rgba(0, 0, 0, 0.6)',
  display: 'flex',
  flexDirection: 'column',
  gap: '12px',
};

const BUTTON_STYLE: Partial<CSSStyleDeclaration> = {
  padding: '7px 14px',
  borderRadius: '10px',
  fontSize: '12px',
  fontWeight: '600',
  cursor: 'pointer',
  fontFamily: 'inherit',
};

function element<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  style: Partial<CSSStyleDeclaration>,
  text?: string,
): HTMLElementTagNameMap[K] {
  const el = document.createElement(tag);
  Object.assign(el.style, style);
  if (text !== undefined) el.textContent = text;
  return el;
}

function okLabelFor(kind: DialogKind, options: AppDialogOptions): string {
  return options.okLabel ?? (kind === 'confirm' ? 'Confirm' : 'OK');
}

function buildPromptField(defaultValue: string): HTMLInputElement {
  const field = element('input', {
    width: '100%',
    padding: '8px 10px',
    borderRadius: '10px',
    border: '1px solid rgba(255, 255, 255, 0.12)',
    background: 'var(--bg, #090a0c)',
    color: 'var(--text, #e8e8e8)',
    fontFamily: "var(--mono, 'JetBrains Mono', monospace)",
    fontSize: '12px',
    outline: 'none',
  });
  field.type = 'text';
  field.value = defaultValue;
  field.addEventListener('focus', () => (field.style.borderColor = 'var(--accent, #38d9ec)'));
  field.addEventListener('blur', () => (field.style.borderColor = 'rgba(255, 255, 255, 0.12)'));
  return field;
}

/**
 * One modal dialog built straight into the document, so any code can ask without a mounted
 * component. Settles with the OK result or the cancel result once the dialog is gone.
 */
function openDialog<T>(kind: DialogKind, message: string, options: AppDialogOptions, defaultValue: string, results: {
  ok: (field: HTMLInputElement | null) => T;
  cancel: T;
}): Promise<T> {
  return new Promise<T>((resolve) => {
    const previousFocus = document.activeElement instanceof HTMLElement ? document.activeElement : null;

    const overlay = element('div', OVERLAY_STYLE);
    overlay.setAttribute('role', 'dialog');
    overlay.setAttribute('aria-modal', 'true');
    const panel = element('div', PANEL_STYLE);
    overlay.appendChild(panel);

    if (options.title) panel.appendChild(element('div', { fontSize: '13px', fontWeight: '600' }, options.title));
    panel.appendChild(
      element('div', { fontSize: '13px', color: 'var(--text2, #999999)', whiteSpace: 'pre-wrap', lineHeight: '1.45' }, message),
    );
    const field = kind === 'prompt' ? buildPromptField(defaultValue) : null;
    if (field) panel.appendChild(field);

    const actions = element('div', { display: 'flex', justifyContent: 'flex-end', gap: '8px', marginTop: '4px' });
    panel.appendChild(actions);
    let cancelButton: HTMLButtonElement | null = null;
    if (kind !== 'alert') {
      cancelButton = element(
        'button',
        { ...BUTTON_STYLE, background: 'transparent', color: 'var(--text2, #999999)', border: '1px solid rgba(255, 255, 255, 0.12)' },
        options.cancelLabel ?? 'Cancel',
      );
      cancelButton.type = 'button';
      actions.appendChild(cancelButton);
    }
    const okButton = element(
      'button',
      options.danger
        ? { ...BUTTON_STYLE, background: 'var(--danger, #ff5f57)', color: '#ffffff', border: '1px solid transparent' }
        : { ...BUTTON_STYLE, background: 'var(--accent, #38d9ec)', color: 'var(--bg, #090a0c)', border: '1px solid transparent' },
      okLabelFor(kind, options),
    );
    okButton.type = 'button';
    actions.appendChild(okButton);

    const close = (result: T) => {
      document.removeEventListener('keydown', onKey, true);
      overlay.remove();
      if (previousFocus && previousFocus.isConnected) previousFocus.focus();
      resolve(result);
    };
    const confirm = () => close(results.ok(field));
    const cancel = () => close(results.cancel);

    // Capture phase: runs before any other key handler, the terminal's included.
    function onKey(event: KeyboardEvent) {
      if (event.key !== 'Escape' && event.key !== 'Enter') return;
      event.preventDefault();
      event.stopPropagation();
      // Enter presses the focused Cancel button rather than confirming behind the user's back.
      if (event.key === 'Escape' || document.activeElement === cancelButton) cancel();
      else confirm();
    }
    document.addEventListener('keydown', onKey, true);
    overlay.addEventListener('mousedown', (event) => {
      if (event.target === overlay) cancel();
    });
    cancelButton?.addEventListener('click', cancel);
    okButton.addEventListener('click', confirm);

    document.body.appendChild(overlay);
    if (field) {
      field.focus();
      field.select();
    } else {
      okButton.focus();
    }
  });
}

export function appAlert(message: string, options: AppDialogOptions = {}): Promise<void> {
  return openDialog<void>('alert', message, options, '', { ok: () => undefined, cancel: undefined });
}

export function appConfirm(message: string, options: AppDialogOptions = {}): Promise<boolean> {
  return openDialog('confirm', message, options, '', { ok: () => true, cancel: false });
}

export function appPrompt(message: string, defaultValue = '', options: AppDialogOptions = {}): Promise<string | null> {
  return openDialog<string | null>('prompt', message, options, defaultValue, {
    ok: (field) => field?.value ?? '',
    cancel: null,
  });
}
