import { describe, expect, it } from 'vitest';
import { listenForDrops } from './dropListeners';

describe('listenForDrops', () => {
  it('hands each drag event to its listener until the returned function takes them all off', () => {
    const target = new EventTarget();
    const heard: string[] = [];
    const stop = listenForDrops(target, {
      dragenter: (event) => heard.push(`enter ${event.type}`),
      dragover: (event) => heard.push(`over ${event.type}`),
      drop: (event) => heard.push(`drop ${event.type}`),
    });
    for (const type of ['dragenter', 'dragover', 'dragleave', 'drop']) target.dispatchEvent(new Event(type));
    expect(heard).toEqual(['enter dragenter', 'over dragover', 'drop drop']);
    stop();
    for (const type of ['dragenter', 'dragover', 'drop']) target.dispatchEvent(new Event(type));
    expect(heard).toHaveLength(3);
  });
});
