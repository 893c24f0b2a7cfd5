import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installBrowserApiMock } from '../../browserApiMock';
import { shouldDragWindow } from '../../lib/dragRegions';
import { patchNativeApi } from '../../nativeApi';
import { flushPromises, installFakeShellIpc } from '../../test/fakeShellIpc';
import { WindowControls } from './WindowControls';

const fake = installFakeShellIpc();

beforeAll(() => {
  installBrowserApiMock();
  patchNativeApi({ updater: null, installAiRuntime: null });
});

afterAll(() => fake.uninstall());

function mount(html: string): void {
  document.body.innerHTML = html;
}

const tabStrip = `
  <div class="workspace-tabs" id="strip">
    <div class="workspace-tabs__scroll" id="empty">
      <div class="workspace-tab-cluster"><div role="tab" id="tab"><span id="tab-label">web</span></div></div>
      <button id="new">+</button>
    </div>
    <div class="workspace-tabs__controls-shield" id="shield"></div>
  </div>
  <div class="pane-chrome__body" id="outside"></div>`;

describe('drag regions', () => {
  beforeEach(() => {
    fake.calls.length = 0;
    mount(tabStrip);
  });

  it.each([
    ['the empty part of the tab strip', 'empty', true],
    ['the strip itself', 'strip', true],
    ['a tab', 'tab', false],
    ['text inside a tab', 'tab-label', false],
    ['a strip button', 'new', false],
    ['the controls shield', 'shield', false],
    ['anything outside the drag regions', 'outside', false],
  ])('a press on %s drags: %s', (_case, id, drags) => {
    expect(shouldDragWindow(document.getElementById(id))).toBe(drags);
  });

  it('starts a window drag on a primary press of the strip and maximises on a double-click', async () => {
    const empty = document.getElementById('empty') as HTMLElement;
    const press = new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0, detail: 1 });
    empty.dispatchEvent(press);
    fireEvent.mouseDown(empty, { button: 2 });
    fireEvent.mouseDown(document.getElementById('tab') as HTMLElement, { button: 0 });
    fireEvent.mouseDown(empty, { button: 0, detail: 2 });
    fireEvent.doubleClick(empty);
    await flushPromises();
    expect(press.defaultPrevented).toBe(true);
    expect(fake.calls.map((c) => c.command)).toEqual(['plugin:window|start_dragging', 'plugin:window|toggle_maximize']);
  });
});

describe('WindowControls', () => {
  beforeEach(() => {
    fake.calls.length = 0;
    mount(tabStrip);
  });

  it('shows minimise, maximise and close at the right edge, in that order', () => {
    render(<WindowControls />);
    const row = screen.getByRole('group', { name: 'Window controls' });
    expect(row.className).toBe('window-controls window-controls--windows');
    expect(within(row).getAllByRole('button').map((b) => b.getAttribute('aria-label'))).toEqual(['Minimize', 'Maximize', 'Close']);
    cleanup();
  });

  it('acts on a primary press only and never starts a drag, even over the tab strip', async () => {
    render(<WindowControls />, { container: document.getElementById('strip') as HTMLElement });
    for (const name of ['Minimize', 'Maximize', 'Close']) {
      const button = screen.getByRole('button', { name });
      fireEvent.mouseDown(button, { button: 2 });
      fireEvent.mouseDown(button, { button: 0 });
    }
    await flushPromises();
    expect(fake.calls.map((c) => c.command)).toEqual([
      'plugin:window|minimize',
      'plugin:window|toggle_maximize',
      'plugin:window|close',
    ]);
    cleanup();
  });
});
