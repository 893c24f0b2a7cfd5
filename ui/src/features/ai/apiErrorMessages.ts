// Tested in order on the lower-cased failure text; the permission row reads the text as sent.
const USER_MESSAGES: ReadonlyArray<[(lower: string, original: string) => boolean, string]> = [
  [
    (lower) => ['prompt is too long', 'context_length_exceeded', 'context length', 'maximum context'].some((word) => lower.includes(word)),
    "The conversation is too long for the model's context window. Start a new conversation or use the compact button to summarize.",
  ],
  [
    (lower) => ['credit balance', 'insufficient_quota', 'billing', 'quota exceeded', 'out of credits'].some((word) => lower.includes(word)),
    'Your API credit balance is too low. Please top up your account and try again.',
  ],
  [
    (lower) => ['x-api-key', 'invalid api key', 'unauthorized', '401', 'authentication'].some((word) => lower.includes(word)),
    'Invalid API key. Check your key in Settings and try again.',
  ],
  [(_, original) => original.startsWith('PERMISSION_DENIED'), 'Permission denied — check your API key permissions or organization billing.'],
  [(lower) => ['overloaded', '529', 'capacity'].some((word) => lower.includes(word)), 'The AI provider is currently overloaded. Please wait a moment and try again.'],
  [(lower) => ['rate limit', '429', 'too many requests'].some((word) => lower.includes(word)), 'Rate limit reached. Please wait a moment before sending another message.'],
  [
    (lower) => ['max retries exceeded', 'network', 'failed to fetch', 'load failed'].some((word) => lower.includes(word)),
    'Network error — could not reach the AI provider. Check your connection and try again.',
  ],
];

/** The text the panel's error line shows for a failed request. */
export function mapApiErrorToUserMessage(message: string): string {
  const lower = message.toLowerCase();
  return USER_MESSAGES.find(([matches]) => matches(lower, message))?.[1] ?? message;
}
