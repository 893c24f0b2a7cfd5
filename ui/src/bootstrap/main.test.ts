import { expect, it, vi } from 'vitest';

const TOKEN = 'a1'.repeat(32);

it('installs the IPC object with the launch token, out of reach of a page that replaces postMessage later', async () => {
  const postMessage = vi.fn(async () => 'vantrel');
  window.webkit = { messageHandlers: { ipc: { postMessage } } };
  (globalThis as Record<string, unknown>).launchToken = TOKEN;
  await import('./main');
  delete (globalThis as Record<string, unknown>).launchToken;

  const thief = vi.fn(async () => null);
  window.webkit.messageHandlers.ipc!.postMessage = thief;
  const ipc = window.__VANTREL_IPC__!;
  await expect(ipc.invoke('ping')).resolves.toBe('vantrel');
  expect(thief).not.toHaveBeenCalled();
  expect(postMessage).toHaveBeenCalledWith([TOKEN, 'ping', '{}']);
  expect(Object.getOwnPropertyDescriptor(window, '__VANTREL_IPC__')).toMatchObject({ writable: false, configurable: false });
  expect(Object.keys(window).filter((key) => String((window as unknown as Record<string, unknown>)[key]).includes(TOKEN))).toEqual([]);
});
