// Provider keys and bearer tokens that a provider's or a tool's text may echo back.
const SECRET_PATTERNS = [/\bBearer\s+[A-Za-z0-9._~+/=-]{8,}/g, /\bsk-[A-Za-z0-9_-]{8,}/g];

/** The text with every given key and every key-shaped token replaced, before it is logged or stored. */
export function redactSecrets(text: string, keys: readonly string[] = []): string {
  let out = text;
  for (const key of keys) if (key.trim().length >= 8) out = out.split(key).join('[redacted]');
  for (const pattern of SECRET_PATTERNS) out = out.replace(pattern, '[redacted]');
  return out;
}
