import { describe, expect, it } from 'vitest';
import { notifyTaskCompleted } from './completionNotice';

/** A notification facility that records what it was asked. */
function facility(permission: NotificationPermission, answer: NotificationPermission = permission) {
  const shown: { title: string; body?: string }[] = [];
  let asked = 0;
  class Recorder {
    static permission = permission;
    static requestPermission = async () => {
      asked += 1;
      return answer;
    };
    constructor(title: string, options?: NotificationOptions) {
      shown.push({ title, ...(options?.body ? { body: options.body } : {}) });
    }
  }
  return { facility: Recorder as unknown as typeof Notification, shown, asked: () => asked };
}

describe('notifyTaskCompleted', () => {
  it.each([
    ['granted', 'granted', 0, 1],
    ['denied', 'denied', 0, 0],
    ['default', 'granted', 1, 1],
    ['default', 'denied', 1, 0],
  ] as const)('permission %s, answered %s: asked %i times, shown %i', async (permission, answer, asked, shown) => {
    const f = facility(permission, answer);
    await notifyTaskCompleted(f.facility);
    expect(f.asked()).toBe(asked);
    expect(f.shown).toEqual(Array.from({ length: shown }, () => ({ title: 'Vantrel Agent', body: 'Task completed.' })));
  });

  it('does nothing without a notification facility', async () => {
    await expect(notifyTaskCompleted(undefined)).resolves.toBeUndefined();
  });
});
