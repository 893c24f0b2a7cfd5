// The socket behind a seam: the window's WebSocket in the app, another implementation of the
// same interface where there is no window (tests).

export const SOCKET_OPEN = 1;

export interface CollabSocketHandlers {
  open(): void;
  text(data: string): void;
  error(): void;
  close(code: number, reason: string): void;
}

/** The part of a WebSocket the store uses. */
export interface CollabSocket {
  readonly readyState: number;
  readonly bufferedAmount: number;
  send(text: string): void;
  close(code?: number, reason?: string): void;
}

export type OpenCollabSocket = (address: string, handlers: CollabSocketHandlers) => CollabSocket;

export const openWindowSocket: OpenCollabSocket = (address, handlers) => {
  const socket = new WebSocket(address);
  socket.onopen = () => handlers.open();
  socket.onmessage = (event) => {
    if (typeof event.data === 'string') handlers.text(event.data);
  };
  socket.onerror = () => handlers.error();
  socket.onclose = (event) => handlers.close(event.code, event.reason);
  return socket;
};

/**
 * The service's address without its query, and the session token taken out of it: the token
 * travels only in the first frame, never in an address that proxies and logs keep.
 */
export function splitSocketAddress(address: string): { address: string; token: string } {
  const withoutFragment = address.split('#')[0];
  const queryAt = withoutFragment.indexOf('?');
  if (queryAt < 0) return { address: withoutFragment, token: '' };
  const token = new URLSearchParams(withoutFragment.slice(queryAt + 1)).get('token') ?? '';
  return { address: withoutFragment.slice(0, queryAt), token };
}
