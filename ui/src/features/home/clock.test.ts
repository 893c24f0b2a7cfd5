import { afterAll, describe, expect, it, vi } from 'vitest';
import { clockDate, clockTime, dayOfYear, greetingFor } from './clock';

// A zone with daylight saving, so that day counting across a clock change is covered. Set
// before the tables below make their dates.
vi.stubEnv('TZ', 'Europe/Berlin');
afterAll(() => {
  vi.unstubAllEnvs();
});

const at = (month: number, day: number, hour = 12, minute = 0, year = 2025) => new Date(year, month - 1, day, hour, minute);

describe('home clock', () => {
  it.each([
    [at(1, 1, 0, 0), 1],
    [at(1, 3, 23, 59), 3],
    [at(3, 31, 12), 90], // the day after the spring clock change
    [at(12, 31, 23, 59, 2024), 366],
  ])('counts %s as day %i', (date, day) => {
    expect(dayOfYear(date)).toBe(day);
  });

  it.each([
    ['day 3 at any hour: phrase 3', at(1, 3, 2), "Pick a server and let's get to work."],
    ['day 3 at noon', at(1, 3, 12), "Pick a server and let's get to work."],
    ['day 24: phrase 0', at(1, 24, 9), 'Where are we connecting today?'],
    ['day 4 at 04:59', at(1, 4, 4, 59), 'Working late?'],
    ['day 4 at 05:00', at(1, 4, 5, 0), 'Good morning.'],
    ['day 4 at 11:59', at(1, 4, 11, 59), 'Good morning.'],
    ['day 4 at 12:00', at(1, 4, 12, 0), 'Good afternoon.'],
    ['day 4 at 16:59', at(1, 4, 16, 59), 'Good afternoon.'],
    ['day 4 at 17:00', at(1, 4, 17, 0), 'Good evening.'],
    ['day 4 at 20:59', at(1, 4, 20, 59), 'Good evening.'],
    ['day 4 at 21:00', at(1, 4, 21, 0), 'Working late?'],
    ['day 5 at 00:30', at(1, 5, 0, 30), 'Working late?'],
  ])('%s', (_, date, greeting) => {
    expect(greetingFor(date)).toBe(greeting);
  });

  it('writes the time on a 24-hour cycle and the date in English', () => {
    expect(clockTime(at(3, 3, 9, 5), 'en-US')).toBe('09:05');
    expect(clockTime(at(3, 3, 21, 40), 'en-US')).toBe('21:40');
    expect(clockDate(at(3, 3))).toBe('Monday, March 3');
    expect(clockDate(at(12, 31, 12, 0, 2026))).toBe('Thursday, December 31');
  });
});
