// The home screen's clock line, date line and greeting, all from the local time.

const GREETING_PHRASES = [
  'Where are we connecting today?',
  'Ready when you are.',
  'What shall we explore?',
  "Pick a server and let's get to work.",
  'What are we building today?',
  'All systems standing by.',
  "What's on the agenda?",
  "Let's get something done.",
] as const;

const WEEKDAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];

/** Whole days since local midnight of 31 December of the year before: 1 January is day 1. */
export function dayOfYear(now: Date): number {
  const start = new Date(now.getFullYear() - 1, 11, 31);
  return Math.floor((now.getTime() - start.getTime()) / 86_400_000);
}

export function greetingFor(now: Date): string {
  const day = dayOfYear(now);
  if (day % 3 === 0) return GREETING_PHRASES[day % GREETING_PHRASES.length];
  const hour = now.getHours();
  if (hour >= 5 && hour <= 11) return 'Good morning.';
  if (hour >= 12 && hour <= 16) return 'Good afternoon.';
  if (hour >= 17 && hour <= 20) return 'Good evening.';
  return 'Working late?';
}

/** Hour and minute, two digits each, 24-hour cycle, in the user's locale. */
export function clockTime(now: Date, locale?: string): string {
  return now.toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
}

/** For example "Monday, March 3". */
export function clockDate(now: Date): string {
  return `${WEEKDAYS[now.getDay()]}, ${MONTHS[now.getMonth()]} ${now.getDate()}`;
}
