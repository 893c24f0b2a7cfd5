import { errorText } from './errorText';

/** The message of a thrown value as the error screen shows it. */
export function errorMessage(error: unknown): string {
  const text = error instanceof Error || typeof error === 'string' ? errorText(error).trim() : '';
  return text || 'Unknown renderer error';
}

/** The text that "Copy Error" puts on the clipboard. */
export function errorReport(error: unknown): string {
  const message = `message: ${errorMessage(error)}`;
  const stack = error instanceof Error ? error.stack : undefined;
  return stack ? `${message}\n\nstack:\n${stack}` : message;
}
