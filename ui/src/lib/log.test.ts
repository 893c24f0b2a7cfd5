import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { VantrelApi } from '../types/api';
import { debugLog, DEBUG_STORAGE_KEY, logAudit } from './log';

describe('debugLog', () => {
  const logDebug = vi.fn();

  beforeEach(() => {
    localStorage.clear();
    logDebug.mockReset();
    window.api = { log: { debug: logDebug, info: vi.fn(), error: vi.fn() } } as unknown as VantrelApi;
  });

  it.each([
    ['1', true],
    ['true', true],
    ['  Yes  ', true],
    ['ON', true],
    ['0', false],
    ['off', false],
    ['', false],
    [null, false],
  ])('switch %j writes: %s', (value, writes) => {
    if (value !== null) localStorage.setItem(DEBUG_STORAGE_KEY, value);
    const consoleDebug = vi.spyOn(console, 'debug').mockImplementation(() => undefined);
    debugLog('split', 'moved');
    expect(consoleDebug).toHaveBeenCalledTimes(writes ? 1 : 0);
    expect(logDebug).toHaveBeenCalledTimes(writes ? 1 : 0);
    if (writes) expect(logDebug).toHaveBeenCalledWith('[split] moved');
  });

  it('passes data as JSON, or as plain text when it cannot become JSON', () => {
    localStorage.setItem(DEBUG_STORAGE_KEY, '1');
    const consoleDebug = vi.spyOn(console, 'debug').mockImplementation(() => undefined);
    debugLog('pane', 'drop', { zone: 'left' });
    expect(logDebug).toHaveBeenLastCalledWith('[pane] drop', '{"zone":"left"}');

    const looped: Record<string, unknown> = {};
    looped.self = looped;
    debugLog('pane', 'loop', looped);
    expect(consoleDebug).toHaveBeenLastCalledWith('[pane] loop', looped);
    expect(logDebug).toHaveBeenLastCalledWith('[pane] loop', '[object Object]');
  });
});

describe('logAudit', () => {
  it('writes to the console and the app log with the debug switch off', () => {
    localStorage.clear();
    const logInfo = vi.fn();
    window.api = { log: { debug: vi.fn(), info: logInfo, error: vi.fn() } } as unknown as VantrelApi;
    const consoleInfo = vi.spyOn(console, 'info').mockImplementation(() => undefined);
    logAudit('plugin ssh.exec', 'run', { pluginId: 'probe', command: 'uname' });
    expect(consoleInfo).toHaveBeenCalledWith('[plugin ssh.exec] run', { pluginId: 'probe', command: 'uname' });
    expect(logInfo).toHaveBeenCalledWith('[plugin ssh.exec] run', '{"pluginId":"probe","command":"uname"}');
  });
});
