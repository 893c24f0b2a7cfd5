// The store's decisions as pure functions: who may act on the host, what a guest may point a
// browser at, how chat lines merge, how a close is read, and the rejoin back-off.
import type { CollabKind, CollabLayout, CollabMember, CollabPaneKind } from './frames';
import type { CollabChatMsg } from './collabTypes';

export const MAX_INPUT_CHARS = 64 * 1024;
export const REJOIN_BASE_MS = 500;
export const REJOIN_MAX_MS = 8000;

/** The member behind a relayed frame when it may write: a current guest with the grant. */
export function writingGuest(members: readonly CollabMember[], from: unknown): CollabMember | null {
  if (typeof from !== 'string') return null;
  const member = members.find((m) => m.connId === from);
  return member && member.role === 'guest' && member.canWrite ? member : null;
}

/** Keystrokes a host accepts: a string no longer than one pasted screenful of 64 KiB. */
export function acceptableInput(payload: unknown): payload is string {
  return typeof payload === 'string' && payload.length <= MAX_INPUT_CHARS;
}

/** Addresses a host's browser pane may be moved to by a guest. */
export function hostAcceptsBrowserUrl(url: string): boolean {
  return /^https?:\/\//i.test(url) && isParsableUrl(url);
}

/** Addresses a guest's view follows; about:blank clears it. */
export function guestAcceptsBrowserUrl(url: string): boolean {
  return url === 'about:blank' || hostAcceptsBrowserUrl(url);
}

function isParsableUrl(url: string): boolean {
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:';
  } catch {
    return false;
  }
}

/** Write access from the own entry, found by connection; none found gives none. */
export function ownWriteFlag(members: readonly CollabMember[], ownConnId: string | null): boolean {
  if (ownConnId === null) return false;
  return members.find((m) => m.connId === ownConnId)?.canWrite ?? false;
}

/** An own message's echo replaces its pending copy; anything else is appended. */
export function mergeChat(chat: readonly CollabChatMsg[], message: CollabChatMsg, ownUsername: string): CollabChatMsg[] {
  if (message.from === ownUsername) {
    const index = chat.findIndex((m) => m.pending && m.from === message.from && m.text === message.text);
    if (index >= 0) {
      const next = [...chat];
      next[index] = { from: message.from, text: message.text, ts: message.ts, replyTo: message.replyTo ?? chat[index].replyTo };
      return next;
    }
  }
  return [...chat, message];
}

export type CloseOutcome = 'revoked' | 'too-many' | 'other';

export function closeOutcome(code: number, reason: string): CloseOutcome {
  if (code === 4001 || reason === 'token_revoked') return 'revoked';
  if (code === 4008 || reason === 'too_many_connections') return 'too-many';
  return 'other';
}

export function rejoinDelay(attempts: number): number {
  return Math.min(REJOIN_BASE_MS * 2 ** attempts, REJOIN_MAX_MS);
}

export function oneLeafLayout(paneId: string, kind: CollabPaneKind, title: string, meta?: string): CollabLayout {
  return { tree: { type: 'leaf', paneId }, panes: { [paneId]: meta === undefined ? { kind, title } : { kind, title, meta } } };
}

/** The kind a guest's tab names: one leaf gives its pane's kind, any split "workspace". */
export function sharedKindFromLayout(layout: CollabLayout | null, fallback: CollabKind | CollabPaneKind): CollabKind | CollabPaneKind {
  if (!layout) return fallback;
  if (layout.tree.type !== 'leaf') return 'workspace';
  return layout.panes[layout.tree.paneId]?.kind ?? fallback;
}
