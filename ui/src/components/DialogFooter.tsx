/**
 * The buttons along a dialog's bottom: Cancel (or Close) on the left of the confirming button.
 * Without `onConfirm` the confirming button submits the dialog's form.
 */
export function DialogFooter({
  className,
  cancelLabel = 'Cancel',
  onCancel,
  confirmLabel,
  onConfirm,
  confirmDisabled,
  confirmClassName = 'btn btn-primary',
  focusConfirm,
}: {
  className: string;
  cancelLabel?: string;
  onCancel: () => void;
  confirmLabel: string;
  onConfirm?: () => void;
  confirmDisabled?: boolean;
  confirmClassName?: string;
  focusConfirm?: boolean;
}) {
  return (
    <div className={className}>
      <button type="button" className="btn btn-ghost" onClick={onCancel}>
        {cancelLabel}
      </button>
      <button type={onConfirm ? 'button' : 'submit'} className={confirmClassName} disabled={confirmDisabled} autoFocus={focusConfirm} onClick={onConfirm}>
        {confirmLabel}
      </button>
    </div>
  );
}
