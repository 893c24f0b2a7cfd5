import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ContextMenu } from './ContextMenu';
import { CONFIRMATION_MS } from './contextMenuRules';
import type { useContextPicker } from './useContextPicker';

type Picker = ReturnType<typeof useContextPicker>;

// The menu over a picker whose adders answer as the test says.
function renderMenu(answers: Partial<Record<'addCurrentDirectory' | 'addActiveEditorFile' | 'addCustomPath' | 'attachImages', boolean>> = {}, busy = false) {
  const adders = {
    addCurrentDirectory: vi.fn(async () => answers.addCurrentDirectory ?? true),
    addActiveEditorFile: vi.fn(async () => answers.addActiveEditorFile ?? true),
    addCustomPath: vi.fn(async () => answers.addCustomPath ?? true),
    attachImages: vi.fn(async (_files: readonly File[]) => answers.attachImages ?? true),
  };
  function Harness() {
    const [open, setOpen] = useState(false);
    const [path, setPath] = useState('');
    const picker = { contextPickerOpen: open, setContextPickerOpen: setOpen, contextBusy: busy, customContextPath: path, setCustomContextPath: setPath, addContext: async () => true, ...adders } as Picker;
    return (
      <div>
        <span>outside</span>
        <ContextMenu picker={picker} />
      </div>
    );
  }
  render(<Harness />);
  const toggle = () => fireEvent.click(screen.getByTitle('Add context'));
  const menu = () => screen.queryByRole('menu');
  const item = (name: string | RegExp) => screen.getByRole('menuitem', { name });
  return { adders, toggle, menu, item };
}

const settle = () => act(async () => {});

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the "+" menu', () => {
  it('offers the three items and the path field', () => {
    const { toggle, menu } = renderMenu();
    toggle();
    expect(menu()?.textContent).toContain('Add context');
    expect(screen.getAllByRole('menuitem').map((entry) => entry.textContent)).toEqual(['Attach image', 'Current directory', 'Active file in editor']);
    expect(screen.getByPlaceholderText('/path/to/file or directory')).toBeTruthy();
  });

  it.each([
    ['Current directory', 'addCurrentDirectory', '✓ Directory added'],
    ['Active file in editor', 'addActiveEditorFile', '✓ File added'],
  ] as const)('%s confirms for a moment, then the menu closes', async (name, adder, confirmation) => {
    const { adders, toggle, menu, item } = renderMenu();
    toggle();
    fireEvent.click(item(name));
    await settle();
    expect(adders[adder]).toHaveBeenCalledOnce();
    expect(item(confirmation)).toBeTruthy();
    act(() => vi.advanceTimersByTime(CONFIRMATION_MS - 1));
    expect(menu()).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(menu()).toBeNull();
    toggle();
    expect(item(name)).toBeTruthy();
  });

  it('a failed item shows no confirmation and the menu stays', async () => {
    const { toggle, menu, item } = renderMenu({ addCurrentDirectory: false });
    toggle();
    fireEvent.click(item('Current directory'));
    await settle();
    act(() => vi.advanceTimersByTime(CONFIRMATION_MS * 2));
    expect(menu()).not.toBeNull();
    expect(item('Current directory')).toBeTruthy();
  });

  it('Load wants a path and shows a check mark after loading it', async () => {
    const { adders, toggle, menu } = renderMenu();
    toggle();
    const load = () => screen.getByRole('button', { name: /^(Load|✓)$/ }) as HTMLButtonElement;
    expect(load().disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText('/path/to/file or directory'), { target: { value: '   ' } });
    expect(load().disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText('/path/to/file or directory'), { target: { value: '/etc/hosts' } });
    expect(load().disabled).toBe(false);
    fireEvent.click(load());
    await settle();
    expect(adders.addCustomPath).toHaveBeenCalledOnce();
    expect(load().textContent).toBe('✓');
    act(() => vi.advanceTimersByTime(CONFIRMATION_MS));
    expect(menu()).toBeNull();
  });

  it('while an adder runs every item and Load are disabled', () => {
    const { toggle } = renderMenu({}, true);
    toggle();
    fireEvent.change(screen.getByPlaceholderText('/path/to/file or directory'), { target: { value: '/etc/hosts' } });
    expect(screen.getAllByRole('menuitem').every((entry) => (entry as HTMLButtonElement).disabled)).toBe(true);
    expect((screen.getByRole('button', { name: 'Load' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('chosen images are attached, confirmed, and the chooser is cleared for the same choice again', async () => {
    const { adders, toggle, menu, item } = renderMenu();
    toggle();
    const chooser = menu()!.querySelector('input[type=file]') as HTMLInputElement;
    expect(chooser.multiple).toBe(true);
    expect(chooser.accept).toBe('image/*');
    const click = vi.spyOn(chooser, 'click');
    fireEvent.click(item('Attach image'));
    expect(click).toHaveBeenCalledOnce();
    const shot = new File(['x'], 'shot.png', { type: 'image/png' });
    fireEvent.change(chooser, { target: { files: [shot] } });
    await settle();
    expect(adders.attachImages).toHaveBeenCalledWith([shot]);
    expect(chooser.value).toBe('');
    expect(item('✓ Image attached')).toBeTruthy();
    act(() => vi.advanceTimersByTime(CONFIRMATION_MS));
    expect(menu()).toBeNull();
  });

  it.each([
    ['a press outside', () => fireEvent.mouseDown(screen.getByText('outside'))],
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
  ])('closes on %s, and not on a press inside', (_name, dismiss) => {
    const { toggle, menu } = renderMenu();
    toggle();
    fireEvent.mouseDown(screen.getByPlaceholderText('/path/to/file or directory'));
    expect(menu()).not.toBeNull();
    dismiss();
    expect(menu()).toBeNull();
  });

  it('"+" toggles the menu', () => {
    const { toggle, menu } = renderMenu();
    toggle();
    expect(menu()).not.toBeNull();
    toggle();
    expect(menu()).toBeNull();
  });
});
