import { afterEach, describe, expect, it, vi } from 'vitest';
import { pluginEvents } from './pluginEvents';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('pluginEvents', () => {
  afterEach(() => {
    pluginEvents.clearPluginHandlers();
    vi.restoreAllMocks();
  });

  it('runs the handlers in order; one that throws or rejects neither stops the others nor the emitter', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const calls: string[] = [];
    pluginEvents.on('sftp:directory_listed', () => {
      calls.push('first');
      throw new Error('sync failure');
    });
    pluginEvents.on('sftp:directory_listed', async () => {
      calls.push('second');
      throw new Error('async failure');
    });
    pluginEvents.on('sftp:directory_listed', (payload) => calls.push(`third ${String((payload as { path: string }).path)}`));

    expect(() => pluginEvents.emit('sftp:directory_listed', { path: '/srv' })).not.toThrow();
    await flush();

    expect(calls).toEqual(['first', 'second', 'third /srv']);
    expect(errors.mock.calls.map((call) => [call[0], (call[1] as Error).message])).toEqual([
      ['[plugin:sftp:directory_listed] handler error:', 'sync failure'],
      ['[plugin:sftp:directory_listed] handler error:', 'async failure'],
    ]);
  });

  it('holds a handler added twice once, and off removes it; an event without handlers does nothing', () => {
    const handler = vi.fn();
    pluginEvents.on('sidebar:add', handler);
    pluginEvents.on('sidebar:add', handler);
    pluginEvents.emit('sidebar:add', { pluginId: 'p', text: 'x' });
    expect(handler).toHaveBeenCalledTimes(1);

    pluginEvents.off('sidebar:add', handler);
    pluginEvents.off('sidebar:add', handler);
    pluginEvents.emit('sidebar:add', {});
    pluginEvents.emit('nothing:here');
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it('clearPluginHandlers keeps the components\' "plugin:" handlers and drops the rest', () => {
    const panel = vi.fn();
    const listed = vi.fn();
    pluginEvents.on('plugin:action-panel', panel);
    pluginEvents.on('sftp:directory_listed', listed);

    pluginEvents.clearPluginHandlers();
    pluginEvents.emit('plugin:action-panel', { id: 1 });
    pluginEvents.emit('sftp:directory_listed', {});

    expect(panel).toHaveBeenCalledWith({ id: 1 });
    expect(listed).not.toHaveBeenCalled();
    pluginEvents.off('plugin:action-panel', panel);
  });

  it('takes the handlers a plugin added, "plugin:" ones too, away with it, so reloads do not pile them up', () => {
    const component = vi.fn();
    pluginEvents.on('plugin:sidebar-clear-all', component);
    const runs: number[] = [];
    for (let load = 1; load <= 3; load += 1) {
      pluginEvents.clearPluginHandlers();
      const scope = pluginEvents.scopeFor('todo');
      scope.on('plugin:sidebar-clear-all', () => runs.push(load));
    }
    pluginEvents.emit('plugin:sidebar-clear-all');
    expect(runs).toEqual([3]);

    const other = vi.fn();
    pluginEvents.scopeFor('other').on('terminal:directory_changed', other);
    pluginEvents.removePluginHandlers('todo');
    pluginEvents.emit('plugin:sidebar-clear-all');
    pluginEvents.emit('terminal:directory_changed', {});
    expect(runs).toEqual([3]);
    expect(other).toHaveBeenCalledTimes(1);
    expect(component).toHaveBeenCalledTimes(2);
    pluginEvents.off('plugin:sidebar-clear-all', component);
  });
});
