/** A new unique id: a UUID where the platform has one, else a time-and-random id. */
export function randomId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `vant-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;
}
