/** The message of a thrown value as the error screen shows it. */
export function errorMessage(error: unknown): string {
  if (error instanceof Error && error.message.trim() !== '') return error.message.trim();
  if (typeof error === 'string' && error.trim() !== '') return error.trim();
  return 'Unknown renderer error';
}

/** The text that "Copy Error" puts on the clipboard. */
export function errorReport(error: unknown): string {
  const message = `message: ${errorMessage(error)}`;
  const stack = error instanceof Error ? error.stack : undefined;
  return stack ? `${message}\n\nstack:\n${stack}` : message;
}
