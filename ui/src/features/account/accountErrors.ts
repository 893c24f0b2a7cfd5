// The service answers with codes; the user reads sentences.
const SENTENCES: Record<string, string> = {
  invalid_request: 'The request was not understood. Check what you entered and try again.',
  invalid_json: 'The request was not understood. Check what you entered and try again.',
  invalid_credentials: 'The email, username or password is wrong.',
  invalid_password: 'The password is wrong.',
  weak_password: 'This password is too weak. Use at least 8 characters.',
  invalid_username: 'Username must be 3-32 characters: letters, numbers, _ or -',
  invalid_email: 'This email address is not valid.',
  username_taken: 'This username is taken.',
  email_taken: 'An account with this email already exists.',
  invalid_code: 'This code is not right.',
  code_expired: 'This code has expired. Ask for a new one.',
  no_code: 'No code was sent yet. Ask for a new one.',
  already_verified: 'Your email is already verified.',
  too_many_attempts: 'Too many attempts. Ask for a new code.',
  rate_limited: 'Too many requests. Wait a minute and try again.',
  version_conflict: 'Your data changed on another device. Try again.',
  payload_too_large: 'Your data is too large to sync.',
  token_revoked: 'Your session has expired. Sign in again.',
  not_found: 'The account service does not offer this. Check its address.',
  method_not_allowed: 'The account service does not offer this. Check its address.',
};

const CODE = /^[a-z]+(_[a-z]+)+$/;

/** A text fit to show: known codes as sentences, other codes as one plain sentence. */
export function accountErrorText(error: string): string {
  const sentence = SENTENCES[error];
  if (sentence) return sentence;
  return CODE.test(error) ? 'The account service refused the request.' : error;
}
