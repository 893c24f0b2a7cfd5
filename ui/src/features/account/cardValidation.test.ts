import { describe, expect, it } from 'vitest';
import { canRegister, cardError, previousOwnerQuestion, type CardFields, type CardMode } from './cardValidation';

const fields = (over: Partial<CardFields>): CardFields => ({ identifier: 'me@example.com', username: 'me_1', password: 'longenough', confirm: 'longenough', ...over });

describe('the sign-in card', () => {
  it.each<[string, CardMode, Partial<CardFields>, string | null]>([
    ['a blank identifier', 'login', { identifier: '   ' }, 'Enter your email or username and password'],
    ['an empty password', 'register', { password: '' }, 'Enter your email or username and password'],
    ['a short password is fine for signing in', 'login', { password: 'x' }, null],
    ['a user name too short', 'register', { username: 'ab' }, 'Username must be 3-32 characters: letters, numbers, _ or -'],
    ['a user name too long', 'register', { username: 'a'.repeat(33) }, 'Username must be 3-32 characters: letters, numbers, _ or -'],
    ['a user name with a dot', 'register', { username: 'me.you' }, 'Username must be 3-32 characters: letters, numbers, _ or -'],
    ['a user name with blanks around is trimmed', 'register', { username: '  me-you ' }, null],
    ['a short password', 'register', { password: 'short', confirm: 'short' }, 'Password must be at least 8 characters'],
    ['unequal passwords', 'register', { confirm: 'longenougH' }, 'Passwords do not match'],
    ['the user name is checked before the password', 'register', { username: 'a', password: 'x' }, 'Username must be 3-32 characters: letters, numbers, _ or -'],
  ])('%s', (_name, mode, over, error) => {
    expect(cardError(mode, fields(over))).toBe(error);
  });

  it.each<[string, Partial<CardFields>, boolean]>([
    ['everything fits', {}, true],
    ['blanks around the user name as typed', { username: ' me ' }, false],
    ['a short password', { password: 'short', confirm: 'short' }, false],
    ['a confirmation that differs', { confirm: 'other-one' }, false],
  ])('Create account with %s: enabled %s', (_name, over, enabled) => {
    expect(canRegister(fields(over))).toBe(enabled);
  });

  it.each([
    [3, 'This device holds 3 hosts and saved passwords of a@example.com.'],
    [1, 'This device holds 1 host and saved passwords of a@example.com.'],
    [0, 'This device holds saved data of a@example.com.'],
  ])('asks about %i hosts of the previous owner', (count, text) => {
    expect(previousOwnerQuestion('a@example.com', count)).toBe(text);
  });
});
