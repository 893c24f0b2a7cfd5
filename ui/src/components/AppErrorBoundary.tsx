import { useEffect, useState, type ErrorInfo, type ReactNode } from 'react';
import { ErrorBoundary, type FallbackProps } from 'react-error-boundary';
import { errorMessage, errorReport } from '../lib/errorReport';
import { logError } from '../lib/log';

const COPIED_FEEDBACK_MS = 1500;

function reportRenderFailure(error: unknown, info: ErrorInfo): void {
  logError('render', 'App render failure', error, info.componentStack);
  window.api?.log?.error(
    'App render failure',
    JSON.stringify({
      message: errorMessage(error),
      stack: error instanceof Error ? error.stack : undefined,
      componentStack: info.componentStack,
    }),
  );
}

function WarningIcon() {
  return (
    <svg className="empty-workspace__error-icon" width="64" height="64" viewBox="0 0 64 64" fill="none" aria-hidden="true">
      <path d="M32 8L58 54H6L32 8Z" stroke="currentColor" strokeWidth="2.5" strokeLinejoin="round" />
      <path d="M32 26v14" stroke="currentColor" strokeWidth="2.5" strokeLinecap="round" />
      <circle cx="32" cy="46.5" r="1.8" fill="currentColor" />
    </svg>
  );
}

function CopyIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="1.4" aria-hidden="true">
      <rect x="5.5" y="5.5" width="8" height="8" rx="1.5" />
      <path d="M10.5 5.5V3.5A1 1 0 0 0 9.5 2.5h-6a1 1 0 0 0-1 1v6a1 1 0 0 0 1 1h2" />
    </svg>
  );
}

function RenderFailure({ error }: FallbackProps) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_FEEDBACK_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  const copy = async () => {
    await window.api.clipboard.writeText(errorReport(error));
    setCopied(true);
  };

  return (
    <div className="empty-workspace">
      <div className="empty-workspace__inner">
        <WarningIcon />
        <div className="empty-workspace__title">Something broke</div>
        <div className="empty-workspace__hint">{errorMessage(error)}</div>
        <div className="empty-workspace__actions">
          <button type="button" className="btn btn-ghost" onClick={() => void copy()}>
            <CopyIcon />
            {copied ? 'Copied' : 'Copy Error'}
          </button>
        </div>
      </div>
    </div>
  );
}

/** Replaces the whole UI with an error screen when rendering below it fails; only a reload leaves it. */
export function AppErrorBoundary({ children }: { children: ReactNode }) {
  return (
    <ErrorBoundary FallbackComponent={RenderFailure} onError={reportRenderFailure}>
      {children}
    </ErrorBoundary>
  );
}

export default AppErrorBoundary;
