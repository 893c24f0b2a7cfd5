import { afterEach, describe, expect, it, vi } from 'vitest';
import { consumePendingSettingsTab, onSettingsTabRequest, requestSettingsTab, SETTINGS_TAB_EVENT } from './settingsTabRequest';

afterEach(() => {
  consumePendingSettingsTab();
});

describe('settings tab requests', () => {
  it('keeps the last request until one panel takes it, once', () => {
    expect(consumePendingSettingsTab()).toBeNull();
    requestSettingsTab('terminal');
    requestSettingsTab('plugins');
    expect(consumePendingSettingsTab()).toBe('plugins');
    expect(consumePendingSettingsTab()).toBeNull();
  });

  it('reaches subscribers through the window event while they listen, and stops after unsubscribe', () => {
    const handler = vi.fn();
    const seen: unknown[] = [];
    const raw = (event: Event) => seen.push((event as CustomEvent).detail);
    window.addEventListener(SETTINGS_TAB_EVENT, raw);
    const off = onSettingsTabRequest(handler);
    requestSettingsTab('plugins');
    off();
    requestSettingsTab('ai');
    window.removeEventListener(SETTINGS_TAB_EVENT, raw);
    expect(handler.mock.calls).toEqual([['plugins']]);
    expect(seen).toEqual(['plugins', 'ai']);
    // The request also stays pending for a panel that mounts later.
    expect(consumePendingSettingsTab()).toBe('ai');
  });
});
