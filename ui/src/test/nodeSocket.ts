// The collaboration socket seam on the `ws` package, for tests that run without a window; it
// keeps what went out and came in, so tests can look at the frames on the wire.
import WebSocket from 'ws';
import type { CollabSocket, CollabSocketHandlers, OpenCollabSocket } from '../features/collab/collabSocket';

export interface SocketLog {
  addresses: string[];
  sent: string[];
  received: string[];
  sockets: WebSocket[];
}

export function recordingSocketOpener(rewrite: (address: string) => string = (address) => address): { open: OpenCollabSocket; log: SocketLog } {
  const log: SocketLog = { addresses: [], sent: [], received: [], sockets: [] };
  const open: OpenCollabSocket = (address: string, handlers: CollabSocketHandlers): CollabSocket => {
    log.addresses.push(address);
    const socket = new WebSocket(rewrite(address));
    log.sockets.push(socket);
    socket.on('open', () => handlers.open());
    socket.on('message', (data, isBinary) => {
      if (isBinary) return;
      const text = data.toString();
      handlers.text(text);
      log.received.push(text);
    });
    socket.on('error', () => handlers.error());
    socket.on('close', (code, reason) => handlers.close(code, reason.toString()));
    return {
      get readyState() {
        return socket.readyState;
      },
      get bufferedAmount() {
        return socket.bufferedAmount;
      },
      send: (text) => {
        log.sent.push(text);
        socket.send(text);
      },
      close: (code, reason) => socket.close(code, reason),
    };
  };
  return { open, log };
}

/** A signed-in connection that speaks raw frames, as a scripted guest. */
export async function rawConnection(address: string, token: string): Promise<{ socket: WebSocket; frames: Array<Record<string, unknown>>; connId: string }> {
  const socket = new WebSocket(address);
  const frames: Array<Record<string, unknown>> = [];
  const ready = new Promise<string>((resolve, reject) => {
    socket.on('message', (data) => {
      const frame = JSON.parse(data.toString()) as Record<string, unknown>;
      frames.push(frame);
      if (frame.type === 'ready') resolve(String(frame.connId));
    });
    socket.on('close', (code) => reject(new Error(`closed with ${code}`)));
  });
  await new Promise((resolve, reject) => {
    socket.once('open', resolve);
    socket.once('error', reject);
  });
  socket.send(JSON.stringify({ type: 'auth', token }));
  return { socket, frames, connId: await ready };
}
