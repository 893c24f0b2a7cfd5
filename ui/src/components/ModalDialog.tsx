import type { ReactNode } from 'react';

interface ModalDialogProps {
  label: string;
  className: string;
  /** Added to the backdrop's own class, for a dialog that needs its own layer. */
  backdropClassName?: string;
  onClose: () => void;
  children: ReactNode;
}

/** A dialog over the window: a press on the backdrop or Escape closes it. */
export function ModalDialog({ label, className, backdropClassName, onClose, children }: ModalDialogProps) {
  return (
    <div className={backdropClassName ? `modal-overlay ${backdropClassName}` : 'modal-overlay'} onMouseDown={(event) => event.target === event.currentTarget && onClose()}>
      <div
        className={`modal ${className}`}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        onKeyDown={(event) => {
          if (event.key !== 'Escape') return;
          event.stopPropagation();
          onClose();
        }}
      >
        {children}
      </div>
    </div>
  );
}
