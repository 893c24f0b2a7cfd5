import { describe, expect, it } from 'vitest';
import { reconnectDelayMs, reconnectNotice, RECONNECT_FAILED_NOTICE, SESSION_CLOSED_NOTICE } from './reconnectSchedule';

describe('reconnect schedule', () => {
  it('doubles the delay from 1 s up to 16 s', () => {
    expect([0, 1, 2, 3, 4, 5].map(reconnectDelayMs)).toEqual([1000, 2000, 4000, 8000, 16000, 16000]);
  });

  it('writes its notices in grey and red on lines of their own', () => {
    expect(reconnectNotice(0)).toBe('\r\n\x1b[90m[Reconnecting in 1s... (attempt 1/5)]\x1b[0m\r\n');
    expect(reconnectNotice(4)).toContain('[Reconnecting in 16s... (attempt 5/5)]');
    expect(SESSION_CLOSED_NOTICE).toBe('\r\n\x1b[90m[Session closed]\x1b[0m\r\n');
    expect(RECONNECT_FAILED_NOTICE).toBe('\r\n\x1b[91m[Auto-reconnect failed after 5 attempts]\x1b[0m\r\n');
  });
});
