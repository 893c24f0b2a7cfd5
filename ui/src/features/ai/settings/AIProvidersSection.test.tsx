import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ACCOUNT_DIRTY_EVENT } from '../../../lib/accountDirty';
import type { VantrelApi } from '../../../types/api';
import { AIProvidersSection } from './AIProvidersSection';
import { ModelsSection } from './ModelsSection';
import { readOpenRouterModels } from '../providers';
import { eventually } from '../../../test/conditionBounds';

describe('AIProvidersSection', () => {
  let keys: Record<string, string>;
  let refuse = false;
  const dirty = vi.fn();
  beforeEach(() => {
    keys = { openrouter: 'sk-or-stored' };
    refuse = false;
    window.api = {
      aiKeys: {
        get: async (provider: string) => keys[provider] ?? null,
        set: async (provider: string, key: string) => {
          if (refuse) throw new Error('store locked');
          keys[provider] = key;
          return true;
        },
      },
    } as unknown as VantrelApi;
    window.addEventListener(ACCOUNT_DIRTY_EVENT, dirty);
  });
  afterEach(() => {
    cleanup();
    window.removeEventListener(ACCOUNT_DIRTY_EVENT, dirty);
    dirty.mockReset();
    vi.useRealTimers();
  });

  it('fills stored keys, saves a typed one, marks the account dirty and shows Saved for 1800 ms', async () => {
    render(<AIProvidersSection />);
    const openrouter = screen.getByLabelText('OpenRouter API key') as HTMLInputElement;
    await eventually(() => expect(openrouter.value).toBe('sk-or-stored'));
    expect(openrouter.type).toBe('password');
    fireEvent.click(screen.getByRole('button', { name: 'Show OpenRouter API key' }));
    expect(openrouter.type).toBe('text');
    vi.useFakeTimers();
    const openai = screen.getByLabelText('OpenAI API key');
    fireEvent.change(openai, { target: { value: 'sk-new' } });
    await act(async () => fireEvent.click(screen.getAllByRole('button', { name: 'Save' })[0]));
    expect(keys.openai).toBe('sk-new');
    expect(dirty).toHaveBeenCalledTimes(1);
    expect(screen.getByText('✓ Saved')).toBeTruthy();
    act(() => vi.advanceTimersByTime(1799));
    expect(screen.queryByText('✓ Saved')).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText('✓ Saved')).toBeNull();
  });

  it('Enter in an emptied input clears the key and still shows Saved; a refused save shows nothing', async () => {
    render(<AIProvidersSection />);
    const openrouter = screen.getByLabelText('OpenRouter API key') as HTMLInputElement;
    await eventually(() => expect(openrouter.value).toBe('sk-or-stored'));
    expect((screen.getAllByRole('button', { name: 'Save' })[0] as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(openrouter, { target: { value: '' } });
    await act(async () => fireEvent.keyDown(openrouter, { key: 'Enter' }));
    expect(keys.openrouter).toBe('');
    expect(screen.getByText('✓ Saved')).toBeTruthy();
    cleanup();
    refuse = true;
    dirty.mockReset();
    render(<AIProvidersSection />);
    const openai = screen.getByLabelText('OpenAI API key');
    fireEvent.change(openai, { target: { value: 'sk-x' } });
    await act(async () => fireEvent.keyDown(openai, { key: 'Enter' }));
    expect(screen.queryByText('✓ Saved')).toBeNull();
    expect(dirty).not.toHaveBeenCalled();
  });
});

describe('ModelsSection', () => {
  beforeEach(() => localStorage.clear());
  afterEach(cleanup);

  it('adds a model once, labels it by its id when unnamed, and after removing all reads the defaults next time', () => {
    render(<ModelsSection />);
    const id = screen.getByLabelText('Model ID');
    fireEvent.change(id, { target: { value: '  mistralai/mixtral-8x7b ' } });
    fireEvent.keyDown(id, { key: 'Enter' });
    expect(readOpenRouterModels().at(-1)).toEqual({ id: 'mistralai/mixtral-8x7b', label: 'mistralai/mixtral-8x7b' });
    fireEvent.change(id, { target: { value: 'mistralai/mixtral-8x7b' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add to Catalog' }));
    expect(readOpenRouterModels()).toHaveLength(4);
    for (const button of screen.getAllByRole('button', { name: 'Remove' })) fireEvent.click(button);
    expect(localStorage.getItem('vantrel.v2.openrouterModels')).toBe('[]');
    expect(readOpenRouterModels()).toHaveLength(3);
  });
});
