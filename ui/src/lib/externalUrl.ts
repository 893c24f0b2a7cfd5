const OPENABLE_PROTOCOLS = new Set(['http:', 'https:', 'mailto:', 'tel:']);

/**
 * The address as the system handler should receive it, or null when it must not be opened.
 * Only web, mail and phone addresses leave the app: anything else (file:, javascript:, custom
 * schemes) could start a local program.
 */
export function openableExternalUrl(url: unknown): string | null {
  if (typeof url !== 'string') return null;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  return OPENABLE_PROTOCOLS.has(parsed.protocol) ? parsed.href : null;
}

export function refusedUrlMessage(url: unknown): string {
  return `Refused to open ${String(url)}: only http, https, mailto and tel addresses can be opened`;
}
