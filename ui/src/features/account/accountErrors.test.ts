import { describe, expect, it } from 'vitest';
import { accountErrorText } from './accountErrors';

describe('account failures as the user reads them', () => {
  it.each([
    ['invalid_request', 'The request was not understood. Check what you entered and try again.'],
    ['version_conflict', 'Your data changed on another device. Try again.'],
    ['rate_limited', 'Too many requests. Wait a minute and try again.'],
    ['invalid_credentials', 'The email, username or password is wrong.'],
    ['some_new_code', 'The account service refused the request.'],
    ['Could not decrypt your data (wrong password or corrupted blob)', 'Could not decrypt your data (wrong password or corrupted blob)'],
    ['not signed in', 'not signed in'],
  ])('%s', (error, text) => {
    expect(accountErrorText(error)).toBe(text);
  });
});
