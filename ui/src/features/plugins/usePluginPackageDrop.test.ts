import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, renderHook } from '@testing-library/react';
import { usePluginPackageDrop } from './usePluginPackageDrop';

// A drag-over event as the web view sends it: the drag's types, and the effect a target chose.
function dragOver(types: string[], dropEffect: string) {
  const event = new Event('dragover', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'dataTransfer', { value: { types, dropEffect } });
  document.body.dispatchEvent(event);
  return { prevented: event.defaultPrevented, dropEffect: (event as unknown as { dataTransfer: { dropEffect: string } }).dataTransfer.dropEffect };
}

const installer = { install: async () => ({ ok: true }) as never, installFromData: async () => ({ ok: true }) as never };

afterEach(cleanup);

describe('the window-wide plugin package drop', () => {
  it.each([
    ['a file from the desktop is taken as a copy', ['Files'], 'none', { prevented: true, dropEffect: 'copy' }],
    // A 'copy' over an editor tab's 'move' made the web view refuse the drop.
    ['an editor tab keeps the move its target chose', ['application/x-vantrel-editor-tab', 'text/plain'], 'move', { prevented: false, dropEffect: 'move' }],
    ['a pane keeps the move its target chose', ['text/plain', 'application/x-vantrel-pane-id'], 'move', { prevented: false, dropEffect: 'move' }],
  ])('%s', (_name, types, effect, expected) => {
    renderHook(() => usePluginPackageDrop(installer));
    expect(dragOver(types, effect)).toEqual(expected);
  });
});

describe('the plugin drop overlay', () => {
  const send = (type: string, target: EventTarget) =>
    act(() => {
      const event = new Event(type, { bubbles: true, cancelable: true });
      Object.defineProperty(event, 'dataTransfer', { value: { types: ['Files'], dropEffect: 'none', files: [], items: [] } });
      target.dispatchEvent(event);
    });

  it('shows while files are dragged over the window and goes with the drop, also one a target keeps to itself', () => {
    const row = document.createElement('div');
    document.body.appendChild(row);
    // A file browser row uploads what lands on it and keeps the drop from the window.
    row.addEventListener('drop', (event) => event.stopPropagation());
    const { result } = renderHook(() => usePluginPackageDrop(installer));
    send('dragenter', row);
    expect(result.current).toBe(true);
    send('drop', row);
    expect(result.current).toBe(false);
    row.remove();
  });
});
