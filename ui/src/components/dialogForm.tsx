import type { ReactNode } from 'react';

// The parts the dialogs build their forms from.

/** One input of a dialog's form. */
export function DialogField({ port, children }: { port?: boolean; children: ReactNode }) {
  return <label className={`host-modal__field${port ? ' host-modal__field--port' : ''}`}>{children}</label>;
}

/** A titled group of a dialog's form. */
export function DialogSection({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="host-modal__section">
      <div className="host-modal__section-label">{label}</div>
      {children}
    </div>
  );
}

/** One choice of a radio group. */
export function RadioOption<T extends string>({ name, value, current, label, onPick }: { name: string; value: T; current: boolean; label: string; onPick: (v: T) => void }) {
  return (
    <label className={`radio-opt${current ? ' is-checked' : ''}`}>
      <input type="radio" name={name} checked={current} onChange={() => onPick(value)} />
      <span>{label}</span>
    </label>
  );
}
