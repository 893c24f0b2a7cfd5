import type { AccountReply, AccountStatus } from '../../types/api';
import { accountErrorText } from './accountErrors';
import { applyPreferenceMap, clearAccountPreferences, collectPreferenceMap, preferenceMapToPush, reconcileAccountOwner } from './preferenceMap';

export interface SyncAnswer {
  ok: boolean;
  changed?: boolean;
  error?: string;
  loggedOut?: boolean;
}

const api = () => window.api.account;

// Every reply the screens show goes through here, so no service code reaches the user.
function readable<T extends AccountReply>(reply: T): T {
  return typeof reply?.error === 'string' ? { ...reply, error: accountErrorText(reply.error) } : reply;
}

function failed(reply: AccountReply): SyncAnswer {
  return { ok: false, error: accountErrorText(String(reply.error)), loggedOut: reply.loggedOut === true };
}

export function getStatus(): Promise<AccountStatus> {
  return api().status();
}

export async function register(email: string, password: string, username: string): Promise<AccountReply> {
  return readable(await api().register(email.trim(), password, username.trim()));
}

export async function login(emailOrUsername: string, password: string): Promise<AccountReply> {
  return readable(await api().login(emailOrUsername.trim(), password));
}

export async function logout(): Promise<AccountReply> {
  const reply = await api().logout();
  // The owner stamp outlives the sign-out: another account signing in here is asked first.
  clearAccountPreferences();
  return readable(reply);
}

/** Pulls and applies first, so that the data re-encrypted under the new password is the latest. */
export async function changePassword(currentPassword: string, newPassword: string): Promise<AccountReply> {
  const pulled = await pull();
  if (!pulled.ok) return { error: pulled.error, loggedOut: pulled.loggedOut };
  return readable(await api().changePassword(currentPassword, newPassword, collectPreferenceMap()));
}

export async function deleteAccount(password: string): Promise<AccountReply> {
  return readable(await api().deleteAccount(password));
}

export async function verifyEmail(code: string): Promise<AccountReply> {
  return readable(await api().verifyEmail(code));
}

export async function resendVerification(): Promise<AccountReply> {
  return readable(await api().resendVerification());
}

export async function setApiBaseUrl(url: string): Promise<AccountReply> {
  return readable(await api().setApiBaseUrl(url.trim()));
}

async function statusOrNone(): Promise<AccountStatus | null> {
  try {
    return await getStatus();
  } catch {
    return null;
  }
}

/** Pulls, stamps the owner (wiping another account's local data) and applies the preferences. */
export async function pull(): Promise<SyncAnswer> {
  const reply = await api().pull();
  if (reply?.error !== undefined) return failed(reply);
  const status = await statusOrNone();
  const wiped = reconcileAccountOwner(status?.email ?? '');
  const changed = applyPreferenceMap(reply.preferences ?? {});
  return { ok: true, changed: wiped || changed };
}

export async function push(): Promise<SyncAnswer> {
  const reply = await api().push(preferenceMapToPush());
  if (reply?.error !== undefined) return failed(reply);
  // After a conflict the service's copy was merged in: the other devices' changes land here too.
  if (reply.preferences && typeof reply.preferences === 'object') applyPreferenceMap(reply.preferences);
  return { ok: true };
}

export async function removeLocalData(): Promise<AccountReply> {
  return readable(await api().removeLocalData());
}
