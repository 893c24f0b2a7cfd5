import { useEffect, useRef } from 'react';
import { dismissToast, resolveConfirm, useUiFeedback, type ConfirmRequest, type ToastTone } from '../lib/uiFeedback';

const TOAST_ICONS: Record<ToastTone, string> = { info: 'i', success: '✓', warning: '!', error: '✕' };

function ConfirmDialog({ request }: { request: ConfirmRequest }) {
  const confirmRef = useRef<HTMLButtonElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const titleId = `${request.id}-title`;
  const bodyId = `${request.id}-body`;

  useEffect(() => {
    confirmRef.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' && event.key !== 'Enter') return;
      event.preventDefault();
      // Enter presses the focused Cancel button rather than confirming behind the user's back.
      const confirmed = event.key === 'Enter' && document.activeElement !== cancelRef.current;
      resolveConfirm(request.id, confirmed);
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [request.id]);

  return (
    <div className="ui-confirm-overlay" onClick={() => resolveConfirm(request.id, false)}>
      <div
        className={`ui-confirm${request.destructive ? ' ui-confirm--destructive' : ''}`}
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={request.body ? bodyId : undefined}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="ui-confirm__title" id={titleId}>
          {request.title}
        </div>
        {request.body && (
          <div className="ui-confirm__body" id={bodyId}>
            {request.body}
          </div>
        )}
        <div className="ui-confirm__actions">
          <button
            ref={cancelRef}
            type="button"
            className="ui-confirm__btn ui-confirm__btn--ghost"
            onClick={() => resolveConfirm(request.id, false)}
          >
            {request.cancelLabel ?? 'Cancel'}
          </button>
          <button
            ref={confirmRef}
            type="button"
            className={`ui-confirm__btn ${request.destructive ? 'ui-confirm__btn--danger' : 'ui-confirm__btn--primary'}`}
            onClick={() => resolveConfirm(request.id, true)}
          >
            {request.confirmLabel ?? 'Confirm'}
          </button>
        </div>
      </div>
    </div>
  );
}

/** Toasts and the newest confirmation request; mounted once by the root component. */
export function UiFeedbackRoot() {
  const { toasts, confirms } = useUiFeedback();
  const newestConfirm = confirms.length > 0 ? confirms[confirms.length - 1] : null;
  return (
    <>
      <div className="ui-toast-region" role="status" aria-live="polite">
        {toasts.map((toast) => (
          <div
            key={toast.id}
            className={`ui-toast ui-toast--${toast.tone}`}
            role={toast.tone === 'error' || toast.tone === 'warning' ? 'alert' : 'status'}
          >
            <span className="ui-toast__icon" aria-hidden="true">
              {TOAST_ICONS[toast.tone]}
            </span>
            <span className="ui-toast__message">{toast.message}</span>
            <button type="button" className="ui-toast__close" aria-label="Dismiss" onClick={() => dismissToast(toast.id)}>
              <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
                <path d="M2 2l6 6M8 2L2 8" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" />
              </svg>
            </button>
          </div>
        ))}
      </div>
      {newestConfirm && <ConfirmDialog key={newestConfirm.id} request={newestConfirm} />}
    </>
  );
}
