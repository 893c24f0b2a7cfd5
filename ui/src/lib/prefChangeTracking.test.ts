import { beforeEach, describe, expect, it } from 'vitest';
import { installPrefChangeTracking, PREF_CHANGED_EVENT, SYNCED_KEYS, type PrefChangedDetail } from './prefChangeTracking';

function recordEvents(): string[] {
  const keys: string[] = [];
  window.addEventListener(PREF_CHANGED_EVENT, (event) => keys.push((event as CustomEvent<PrefChangedDetail>).detail.key));
  return keys;
}

describe('preference-change tracking', () => {
  let keys: string[];

  beforeEach(() => {
    installPrefChangeTracking();
    installPrefChangeTracking();
    localStorage.clear();
    keys = recordEvents();
  });

  it('announces each write and removal of a synced key once, also for an unchanged value', () => {
    localStorage.setItem('vantrel.aiChatMode', 'agent');
    localStorage.setItem('vantrel.aiChatMode', 'agent');
    localStorage.removeItem('vantrel.v2.terminalPrefs');
    expect(keys).toEqual(['vantrel.aiChatMode', 'vantrel.aiChatMode', 'vantrel.v2.terminalPrefs']);
    expect(localStorage.getItem('vantrel.aiChatMode')).toBe('agent');
  });

  it('announces every synced key and nothing else', () => {
    for (const key of SYNCED_KEYS) localStorage.setItem(key, 'x');
    localStorage.setItem('vantrel.debug', '1');
    localStorage.setItem('vantrel.chatHistory', '[]');
    sessionStorage.setItem('vantrel.aiChatMode', 'ask');
    localStorage.clear();
    expect(keys).toEqual([...SYNCED_KEYS]);
  });

  it('lets a failing write reach the caller and announces nothing', () => {
    const overQuota = 'x'.repeat(6 * 1024 * 1024);
    expect(() => localStorage.setItem('vantrel.aiSelection', overQuota)).toThrow();
    expect(localStorage.getItem('vantrel.aiSelection')).toBeNull();
    expect(keys).toEqual([]);
  });
});
