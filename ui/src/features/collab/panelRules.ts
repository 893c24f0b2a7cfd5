// The panel's and the guest view's small decisions as pure functions.
import type { CollabChatMsg } from './collabTypes';

export const JOIN_CODE_LENGTH = 6;
/** A chat log this close to its end follows new messages; one scrolled further up stays put. */
export const CHAT_FOLLOW_PX = 60;

/** The join field's text as typed: upper case, at most the length of a room code. */
export function typedJoinCode(text: string): string {
  return text.toUpperCase().slice(0, JOIN_CODE_LENGTH);
}

export function chatFollowsNewMessages(log: { scrollTop: number; clientHeight: number; scrollHeight: number }): boolean {
  return log.scrollHeight - log.scrollTop - log.clientHeight <= CHAT_FOLLOW_PX;
}

/** The address a guest's submitted text goes out as; null for nothing to send or a page a guest may not open. */
export function guestAddress(text: string): string | null {
  const trimmed = text.trim();
  if (!trimmed) return null;
  if (/^about:/i.test(trimmed)) return trimmed.toLowerCase() === 'about:blank' ? 'about:blank' : null;
  // Another scheme (javascript:, file:, data:) is refused rather than dressed up as a host name;
  // "host:8080" is a host with a port.
  if (!/^https?:\/\//i.test(trimmed) && /^[a-z][a-z0-9+.-]*:(?!\d)/i.test(trimmed)) return null;
  const address = /^https?:\/\//i.test(trimmed) ? trimmed : `https://${trimmed}`;
  try {
    const { protocol } = new URL(address);
    return protocol === 'http:' || protocol === 'https:' ? address : null;
  } catch {
    return null;
  }
}

export function avatarLetter(name: string): string {
  return name.charAt(0).toUpperCase() || '?';
}

/** Hours and minutes, two digits each, in the user's locale. */
export function chatTime(ts: number): string {
  return new Date(ts).toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
}

/** Whether a message opens a group: the first one, or one whose sender differs from the one before. */
export function startsGroup(chat: readonly CollabChatMsg[], index: number): boolean {
  return index === 0 || chat[index - 1].from !== chat[index].from;
}
