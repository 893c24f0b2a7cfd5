import type { AccountReply } from '../../types/api';

export const SIGNED_OUT_RELOAD_MS = 1200;

/** The reply's error text, or null; a reply that signed the user out reloads a moment later. */
export function replyError(reply: AccountReply): string | null {
  if (reply.error === undefined) return null;
  if (reply.loggedOut) setTimeout(() => window.location.reload(), SIGNED_OUT_RELOAD_MS);
  return String(reply.error);
}
