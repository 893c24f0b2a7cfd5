import { MIN_PASSWORD_LENGTH } from './passwordStrength';

export type CardMode = 'login' | 'register';

export interface CardFields {
  identifier: string;
  username: string;
  password: string;
  confirm: string;
}

const USERNAME = /^[A-Za-z0-9_-]{3,32}$/;

export function usernameFits(username: string): boolean {
  return USERNAME.test(username);
}

/** The first reason the card refuses to submit, or null. */
export function cardError(mode: CardMode, fields: CardFields): string | null {
  if (fields.identifier.trim() === '' || fields.password === '') return 'Enter your email or username and password';
  if (mode === 'login') return null;
  if (!usernameFits(fields.username.trim())) return 'Username must be 3-32 characters: letters, numbers, _ or -';
  if (fields.password.length < MIN_PASSWORD_LENGTH) return 'Password must be at least 8 characters';
  if (fields.password !== fields.confirm) return 'Passwords do not match';
  return null;
}

/** Registration's button waits for a fitting user name as typed, blanks included. */
export function canRegister(fields: CardFields): boolean {
  return usernameFits(fields.username) && fields.password.length >= MIN_PASSWORD_LENGTH && fields.password === fields.confirm;
}

/** The question before another account's data lands on this device's hosts and passwords. */
export function previousOwnerQuestion(owner: string, hostCount: number): string {
  if (hostCount === 0) return `This device holds saved data of ${owner}.`;
  return `This device holds ${hostCount} ${hostCount === 1 ? 'host' : 'hosts'} and saved passwords of ${owner}.`;
}
