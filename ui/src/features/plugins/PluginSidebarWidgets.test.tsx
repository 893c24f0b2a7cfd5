import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { pluginEvents } from '../../services/pluginEvents';
import type { PluginSidebarWidgetData } from '../../types/plugin';
import { PluginSidebarWidgets } from './PluginSidebarWidgets';
import { widgetAccent, widgetCount } from './widgetRules';

const register = (data: PluginSidebarWidgetData) => act(() => pluginEvents.emit('plugin:sidebar-register', data));

describe('widget rules', () => {
  it.each<[string | undefined, { accent: string; glow: string }]>([
    [undefined, { accent: '#38d9ec', glow: 'rgba(56, 217, 236, 0.15)' }],
    ['#ff0080', { accent: '#ff0080', glow: 'rgba(255, 0, 128, 0.15)' }],
    ['#fff', { accent: '#fff', glow: 'rgba(56, 217, 236, 0.15)' }],
    ['#zz0080', { accent: '#zz0080', glow: 'rgba(56, 217, 236, 0.15)' }],
  ])('accent %s', (color, expected) => expect(widgetAccent(color)).toEqual(expected));

  it.each([
    [[], null],
    [[{ id: 'a', text: 'a' }, { id: 'b', text: 'b' }], '2'],
    [[{ id: 'a', text: 'a', done: true }, { id: 'b', text: 'b' }, { id: 'c', text: 'c', done: false }], '1/3'],
  ])('count of %j is %s', (items, expected) => expect(widgetCount(items)).toBe(expected));
});

describe('the sidebar widgets', () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('shows a widget registered twice once, with the later data, and clears them all', () => {
    render(<PluginSidebarWidgets />);
    register({ pluginId: 'todo', title: 'First', items: [] });
    register({ pluginId: 'notes', title: 'Notes', items: [{ id: 'n', text: 'note' }] });
    register({ pluginId: 'todo', title: 'Todo', items: [{ id: 'a', text: 'buy milk' }] });
    expect(screen.getAllByRole('region').map((r) => r.getAttribute('aria-label'))).toEqual(['Todo', 'Notes']);
    expect(screen.queryAllByRole('checkbox')).toEqual([]);
    expect(screen.getAllByLabelText('1 items')).toHaveLength(2);
    act(() => pluginEvents.emit('plugin:sidebar-clear-all'));
    expect(screen.queryAllByRole('region')).toEqual([]);
  });

  it('emits checks, adds and deletes for its plugin', () => {
    vi.useFakeTimers();
    const seen: unknown[][] = [];
    const offs = ['sidebar:check', 'sidebar:add', 'sidebar:delete'].map((name) => pluginEvents.on(name, (data) => void seen.push([name, data])));
    render(<PluginSidebarWidgets />);
    register({ pluginId: 'todo', title: 'Todo', inputPlaceholder: 'Add a task', items: [{ id: 'a', text: 'one', done: true, meta: 'today' }, { id: 'b', text: 'two' }] });
    expect(screen.getByLabelText('1/2 items')).toBeDefined();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Mark incomplete' }));
    const input = screen.getByRole('textbox', { name: 'Add a task' });
    fireEvent.change(input, { target: { value: '   ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    fireEvent.change(input, { target: { value: '  three ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect((input as HTMLInputElement).value).toBe('');
    fireEvent.click(screen.getAllByRole('button', { name: 'Delete' })[1]);
    expect(seen.map(([name]) => name)).toEqual(['sidebar:check', 'sidebar:add']);
    act(() => void vi.advanceTimersByTime(200));
    expect(seen).toEqual([
      ['sidebar:check', { pluginId: 'todo', itemId: 'a', done: false }],
      ['sidebar:add', { pluginId: 'todo', text: 'three' }],
      ['sidebar:delete', { pluginId: 'todo', itemId: 'b' }],
    ]);
    offs.forEach((off) => off());
  });
});
